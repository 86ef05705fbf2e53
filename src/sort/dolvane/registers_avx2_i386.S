// sortbench_register_passes_2_8_i386: eax sides, ecx lo, edx m + 16 * side,
// ymm0 and ymm1 the range's keys and tags in lanes 0..m-1 (called from an
// asm statement, dolvane_registers_avx2.h); eax, ecx, edx and ymm0-ymm7
// not kept, the other registers as the 32-bit x86 ABI keeps them.
// The 32-bit AVX2 passes over a range lo..lo+m-1 of 2 to 8 elements read
// from side's pair, and every pass below it: register_passes_2_8 in
// dolvane_registers_avx2.h, whose comments say what each step is for, kept
// in ymm0-ymm7 and seven general registers. Compiled, its loop kept its
// range, side and counts on the stack (the compiled function realigns its
// stack for AVX and keeps ebp as the frame pointer).
//
// Differences of form, not of work:
// - The masks of lanes 0..m-1 are anded in as a vector (lane_edges), not as
//   a scalar, so the three counts and the three row indices have registers.
// - The recursion into the smaller block is a jump back into the loop with
//   the larger block's lo, count and side kept in this frame, and its keys
//   and tags reloaded from where the pass put them (lanes past a range take
//   no part in its passes). The smaller block holds at most 3 elements
//   (l + g < m <= 8), too few to split into two, so one larger block at
//   most waits at a time.
//
// sides: keys[0], keys[1], tags[0], tags[1]; side 0 is the final arrays.
// The arrays hold eight slots past every range. The lane tables are reached
// by absolute address, as the 32-bit programs are built position-dependent
// (CMakeLists.txt); a position-independent build would need their GOT.
#include "../i386_saved_registers.h"

// The frame, from esp: the waiting block's lo, count (0: none) and side
// (as 16 * side); then from 16 the pointers of side 0 and of side 1, each
// as source keys, destination keys, source tags, destination tags, so that
// 16 * side indexes a side.
#define WAIT_LO 0
#define WAIT_M 4
#define WAIT_SIDE 8
#define SRC_KEYS 16
#define DST_KEYS 20
#define SRC_TAGS 24
#define DST_TAGS 28
#define FRAME 48
// The C++ lane tables (dolvane_avx2_lanes.h); Windows' 32-bit symbols take
// a leading underscore.
#if defined(__ELF__)
#define COMPRESS_LANES _ZN7dolvane4avx214compress_lanesE
#define LANE_EDGES _ZN7dolvane4avx210lane_edgesE
#define LANE_CYCLE _ZN7dolvane4avx210lane_cycleE
#else
#define COMPRESS_LANES __ZN7dolvane4avx214compress_lanesE
#define LANE_EDGES __ZN7dolvane4avx210lane_edgesE
#define LANE_CYCLE __ZN7dolvane4avx210lane_cycleE
#endif

        .text
        .globl sortbench_register_passes_2_8_i386
#if defined(__ELF__)
        .type sortbench_register_passes_2_8_i386, @function
#endif
        .p2align 4
sortbench_register_passes_2_8_i386:
        .cfi_startproc
        push_saved_registers
        subl $FRAME, %esp
        .cfi_adjust_cfa_offset FRAME
        movl %ecx, %ebx                         // lo
        movl (%eax), %ecx
        movl %ecx, SRC_KEYS(%esp)
        movl %ecx, DST_KEYS+16(%esp)
        movl 4(%eax), %ecx
        movl %ecx, DST_KEYS(%esp)
        movl %ecx, SRC_KEYS+16(%esp)
        movl 8(%eax), %ecx
        movl %ecx, SRC_TAGS(%esp)
        movl %ecx, DST_TAGS+16(%esp)
        movl 12(%eax), %ecx
        movl %ecx, DST_TAGS(%esp)
        movl %ecx, SRC_TAGS+16(%esp)
        movl %edx, %edi
        andl $16, %edi                          // 16 * side
        andl $15, %edx                          // m
        movl $0, WAIT_M(%esp)
        vpbroadcastd .Lsign_bit, %ymm7

// One pass: ebx lo, edx m, edi 16 * side; ymm0 k, ymm1 t, ymm7 the sign bit.
.Lpass:
        movl %edx, %eax
        shrl %eax
        vmovd %eax, %xmm2
        vpbroadcastd %xmm2, %ymm2
        vpermd %ymm0, %ymm2, %ymm2              // p: the key at offset m / 2
        negl %edx
        vmovdqu LANE_EDGES+32(,%edx,4), %ymm6  // lanes 0..m-1

        // Counting scan: three tests per key.
        vpxor %ymm7, %ymm0, %ymm3               // kb
        vpxor %ymm7, %ymm2, %ymm4               // pb
        vpcmpgtd %ymm3, %ymm4, %ymm5            // less
        vpand %ymm6, %ymm5, %ymm5
        vmovmskps %ymm5, %eax
        popcntl %eax, %eax                      // l
        vpcmpeqd %ymm2, %ymm0, %ymm5            // equal
        vpand %ymm6, %ymm5, %ymm5
        vmovmskps %ymm5, %ecx
        popcntl %ecx, %ecx                      // e
        vpcmpgtd %ymm4, %ymm3, %ymm5            // greater
        vpand %ymm6, %ymm5, %ymm5
        vmovmskps %ymm5, %edx
        popcntl %edx, %edx                      // g

        // Distribution: the same three tests again, each class's table row.
        vpxor %ymm7, %ymm0, %ymm3
        vpxor %ymm7, %ymm2, %ymm4
        vpcmpgtd %ymm3, %ymm4, %ymm5            // less
        vpand %ymm6, %ymm5, %ymm5
        vmovmskps %ymm5, %esi
        shll $5, %esi
        vmovdqa COMPRESS_LANES(%esi), %ymm5   // from_less
        vpcmpeqd %ymm2, %ymm0, %ymm2            // equal
        vpand %ymm6, %ymm2, %ymm2
        vmovmskps %ymm2, %esi
        shll $5, %esi
        vmovdqa COMPRESS_LANES(%esi), %ymm2   // the equal row
        vpcmpgtd %ymm4, %ymm3, %ymm3            // greater
        vpand %ymm6, %ymm3, %ymm3
        vmovmskps %ymm3, %esi
        shll $5, %esi
        vmovdqa COMPRESS_LANES(%esi), %ymm3   // from_greater
        // The three blocks side by side: the equal row moved up to lane l,
        // the greater row to lane l + e, each taken from there on.
        movl $8, %esi
        subl %eax, %esi                         // 8 - l
        vmovdqu LANE_CYCLE(,%esi,4), %ymm4    // lanes_up(l)
        vpermd %ymm2, %ymm4, %ymm2
        vmovdqu LANE_EDGES+32(,%esi,4), %ymm4 // lanes_from_mask(l)
        vpblendvb %ymm4, %ymm2, %ymm5, %ymm2
        addl %eax, %ecx                         // l + e
        movl $8, %esi
        subl %ecx, %esi
        vmovdqu LANE_CYCLE(,%esi,4), %ymm4    // lanes_up(l + e)
        vpermd %ymm3, %ymm4, %ymm6
        vmovdqu LANE_EDGES+32(,%esi,4), %ymm4 // lanes_from_mask(l + e)
        vpblendvb %ymm4, %ymm6, %ymm2, %ymm2    // from
        vpermd %ymm1, %ymm2, %ymm6              // td
        vpermd %ymm0, %ymm2, %ymm2              // kd
        addl %ebx, %ecx                         // greater_lo
        leal (%ecx,%edx), %ebp                  // lo + m

        // Full-width stores, the eight slots past the range put back.
        movl DST_KEYS(%esp,%edi), %esi
        vmovdqu (%esi,%ebp,4), %ymm4
        vmovdqu %ymm2, (%esi,%ebx,4)
        vmovdqu %ymm4, (%esi,%ebp,4)
        movl DST_TAGS(%esp,%edi), %esi
        vmovdqu (%esi,%ebp,4), %ymm4
        vmovdqu %ymm6, (%esi,%ebx,4)
        vmovdqu %ymm4, (%esi,%ebp,4)
        // Settled pieces home where the source is the final side.
        testl %edi, %edi
        jnz 1f
        movl SRC_KEYS(%esp), %esi
        vmovdqu (%esi,%ebp,4), %ymm4
        vmovdqu %ymm2, (%esi,%ebx,4)
        vmovdqu %ymm4, (%esi,%ebp,4)
        movl SRC_TAGS(%esp), %esi
        vmovdqu (%esi,%ebp,4), %ymm4
        vmovdqu %ymm6, (%esi,%ebx,4)
        vmovdqu %ymm4, (%esi,%ebp,4)
1:      xorl $16, %edi                          // side ^= 1

        // The smaller block first, then the larger: eax l, edx g, ecx
        // greater_lo.
        cmpl $2, %eax
        jb .Lno_less
        cmpl $2, %edx
        jb .Lless
        cmpl %edx, %eax
        ja .Lgreater_first
        movl %ecx, WAIT_LO(%esp)                // the greater block waits
        movl %edx, WAIT_M(%esp)
        movl %edi, WAIT_SIDE(%esp)
.Lless:
        movl %eax, %edx
        vpermd %ymm0, %ymm5, %ymm0              // kl
        vpermd %ymm1, %ymm5, %ymm1              // tl
        jmp .Lpass
.Lgreater_first:
        movl %ebx, WAIT_LO(%esp)                // the less block waits
        movl %eax, WAIT_M(%esp)
        movl %edi, WAIT_SIDE(%esp)
        jmp .Lgreater
.Lno_less:
        cmpl $2, %edx
        jb .Lnext
.Lgreater:
        movl %ecx, %ebx
        vpermd %ymm0, %ymm3, %ymm0              // kg
        vpermd %ymm1, %ymm3, %ymm1              // tg
        jmp .Lpass
.Lnext:
        movl WAIT_M(%esp), %edx
        testl %edx, %edx
        jz .Ldone
        movl $0, WAIT_M(%esp)
        movl WAIT_LO(%esp), %ebx
        movl WAIT_SIDE(%esp), %edi
        movl SRC_KEYS(%esp,%edi), %esi
        vmovdqu (%esi,%ebx,4), %ymm0            // k
        movl SRC_TAGS(%esp,%edi), %esi
        vmovdqu (%esi,%ebx,4), %ymm1            // t
        jmp .Lpass
.Ldone:
        vzeroupper
        addl $FRAME, %esp
        .cfi_adjust_cfa_offset -FRAME
        pop_saved_registers
        ret
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_register_passes_2_8_i386, .-sortbench_register_passes_2_8_i386
#endif

#if defined(__ELF__)
        .section .rodata
#else
        .section .rdata,"dr"
#endif
        .p2align 2
.Lsign_bit:
        .long 0x80000000

#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
