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

// A class's lanes of a range in two vectors as one 16-bit mask in out: the
// compare cmp of a_low with b_low for lanes 0..7, of a_high with b_high for
// lanes 8.. (those past the range masked off by ymm7); ymm6 and tmp not kept.
.macro lanes_16 cmp, a_low, b_low, a_high, b_high, out, tmp
        \cmp \a_low, \b_low, %ymm6
        vmovmskps %ymm6, \out
        \cmp \a_high, \b_high, %ymm6
        vpand %ymm7, %ymm6, %ymm6
        vmovmskps %ymm6, \tmp
        shll $8, \tmp
        orl \tmp, \out
.endm

// The sides at eax (keys[0], keys[1], tags[0], tags[1]) into the frame as
// source and destination per side, side 1's row `row` bytes past side 0's,
// so a pass finds its pointers at an offset of row * side; ecx not kept.
.macro sides_to_frame src_keys, dst_keys, src_tags, dst_tags, row
        movl (%eax), %ecx
        movl %ecx, \src_keys(%esp)
        movl %ecx, \dst_keys+\row(%esp)
        movl 4(%eax), %ecx
        movl %ecx, \dst_keys(%esp)
        movl %ecx, \src_keys+\row(%esp)
        movl 8(%eax), %ecx
        movl %ecx, \src_tags(%esp)
        movl %ecx, \dst_tags+\row(%esp)
        movl 12(%eax), %ecx
        movl %ecx, \dst_tags(%esp)
        movl %ecx, \src_tags+\row(%esp)
.endm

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
        sides_to_frame SRC_KEYS, DST_KEYS, SRC_TAGS, DST_TAGS, 16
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

// sortbench_register_passes_9_16_i386: eax sides, ecx lo, edx m + 32 * side
// (9 <= m <= 16), the range's keys and tags read from side's pair (called
// from an asm statement, dolvane_registers_avx2.h); eax, ecx, edx and
// ymm0-ymm7 not kept, the other registers as the 32-bit x86 ABI keeps them.
// The passes over a range of 9 to 16 elements and every pass below it:
// register_passes_9_16 in dolvane_registers_avx2.h, its blocks of 2 to 8
// handed to sortbench_register_passes_2_8_i386. Compiled, that loop spilled
// its vectors and kept its range, side and counts on the stack.
//
// Differences of form, not of work:
// - The keys of a pass are in ymm0 and ymm1, its tags read by the gathers'
//   vpermd from memory (the source at first, then this frame), so the pass
//   has the other six registers. Each pass gathers every class first, as
//   the C++ does: the less and greater blocks' keys and tags into the next
//   side's slots of the frame, from which the block that goes on, or the
//   one handed to the passes over 2 to 8, is taken; the equal block's tags
//   beside them; the greater block's keys, gathered last, stay in ymm7 and
//   ymm6 too. Then its stores, in the C++ code's order, from the slots.
// - The destination's eight slots past the range are loaded just before the
//   pass's first store, as the C++ does, not as soon as the range is known:
//   loaded early, they often waited on the stores just made there by the
//   pass above (measured, that made the sort 3 % slower at 20,000
//   elements). The source's are loaded before the destination's stores,
//   where the C++ loads them after: the two pairs never overlap.
// - The lanes 8.. of the second vector past the range are masked out as a
//   vector; each class's two lane masks are one 16-bit mask.
#define S_SIDES 0
#define S_L 4
#define S_E 8
#define S_G 12
#define S_EQUAL_LO 16
#define S_GREATER_LO 20
#define S_END 24
// The pointers of side 0 from 64, of side 1 from 96 (32 * side): the
// side's source keys, destination keys, source tags, destination tags. A
// pass's destination is the next side's source, its source the next
// side's destination.
#define S_SRC_KEYS 64
#define S_DST_KEYS 68
#define S_SRC_TAGS 72
#define S_DST_TAGS 76
// From 256, for each side (256 * side), the less block's and then the
// greater block's (128 further) tags and keys: tags 0..7, 8..15, keys
// 0..7, 8..15, 32 bytes each; from 768 the equal block's tags likewise.
#define S_SLOTS 256
#define S_GREATER 128
#define S_EQUAL_TAGS 768
// 12 more: aligned to 32 where the caller's call was.
#define S_FRAME 1100

// A class's gather indices from its 16-bit lane mask in \mask (the first
// vector's lanes in \low8, the second's in \high8): ymm3 the first
// vector's table row, ymm4 the second's moved up past the first's lanes,
// ymm5 the lanes taken from the second. Takes ebp; leaves minus the
// count of the first vector's lanes in \mask.
.macro pair_indices mask, low8, high8
        movzbl \low8, %ebp
        shll $5, %ebp
        vmovdqa COMPRESS_LANES(%ebp), %ymm3
        movzbl \high8, %ebp
        shll $5, %ebp
        movzbl \low8, \mask
        popcntl \mask, \mask                    // the first vector's lanes
        negl \mask
        vmovdqu LANE_CYCLE+32(,\mask,4), %ymm4
        vpermd COMPRESS_LANES(%ebp), %ymm4, %ymm4
        vmovdqu LANE_EDGES+64(,\mask,4), %ymm5
.endm

// A gather of two vectors by pair_indices: \low the first eight lanes,
// ymm6 the rest.
.macro gather_pair first, second, low
        vpermd \second, %ymm4, %ymm6
        vpermd \first, %ymm3, \low
        vpblendvb %ymm5, %ymm6, \low, \low
.endm

// A block of \n elements from the frame's slots at \from (of the next side,
// edi / 32) to slot \at of the array at \array, the second eight where
// \n is above 8.
.macro put_slot array, at, n, from
        vmovdqu \from(%esp,%edi,8), %ymm5
        vmovdqu %ymm5, (\array,\at,4)
        cmpl $8, \n
        jbe 7f
        vmovdqu 32+\from(%esp,%edi,8), %ymm5
        vmovdqu %ymm5, 32(\array,\at,4)
7:
.endm

// The equal block's keys, the pivot in ymm2, likewise.
.macro put_pivot array, at, n
        vmovdqu %ymm2, (\array,\at,4)
        cmpl $8, \n
        jbe 7f
        vmovdqu %ymm2, 32(\array,\at,4)
7:
.endm

// The passes over 2 to 8 on the \n elements from slot \at of side edi / 32,
// their keys in ymm0 and tags in ymm1.
.macro passes_2_8 at, n
        movl S_SIDES(%esp), %eax
        movl \at, %ecx
        movl %edi, %edx
        shrl %edx
        addl \n, %edx                           // n + 16 * side
        call sortbench_register_passes_2_8_i386
.endm

        .text
        .globl sortbench_register_passes_9_16_i386
#if defined(__ELF__)
        .type sortbench_register_passes_9_16_i386, @function
#endif
        .p2align 4
sortbench_register_passes_9_16_i386:
        .cfi_startproc
        push_saved_registers
        subl $S_FRAME, %esp
        .cfi_adjust_cfa_offset S_FRAME
        movl %eax, S_SIDES(%esp)
        movl %ecx, %ebx                         // lo
        sides_to_frame S_SRC_KEYS, S_DST_KEYS, S_SRC_TAGS, S_DST_TAGS, 32
        movl %edx, %edi
        andl $32, %edi                          // 32 * side
        andl $31, %edx
        movl %edx, %ebp                         // m
        // The keys in registers, the tags read where they are: every
        // class is gathered before the pass's first store.
        movl S_SRC_KEYS(%esp,%edi), %ecx
        vmovdqu (%ecx,%ebx,4), %ymm0
        vmovdqu 32(%ecx,%ebx,4), %ymm1
        movl S_SRC_TAGS(%esp,%edi), %ecx
        leal (%ecx,%ebx,4), %esi

// One pass: ebx lo, ebp m, edi 32 * side; ymm0 and ymm1 the keys, the tags
// at esi.
.Lpass_9_16:
        movl %ebp, %eax
        shrl %eax
        vmovd %eax, %xmm2
        vpbroadcastd %xmm2, %ymm2
        cmpl $16, %ebp
        je 1f
        vpermd %ymm0, %ymm2, %ymm2              // p: the key at offset m / 2
        jmp 2f
1:      vpermd %ymm1, %ymm2, %ymm2              // lane 0 of the second
2:      negl %ebp
        vmovdqu LANE_EDGES+64(,%ebp,4), %ymm7  // the second's lanes 0..m-9

        // Counting scan: three tests per key.
        vpxor .Lsign_bits, %ymm2, %ymm3         // pb
        vpxor .Lsign_bits, %ymm0, %ymm4         // kb, lanes 0..7
        vpxor .Lsign_bits, %ymm1, %ymm5         // kb, lanes 8..
        lanes_16 vpcmpgtd, %ymm4, %ymm3, %ymm5, %ymm3, %eax, %ecx    // less
        popcntl %eax, %eax                      // l
        lanes_16 vpcmpeqd, %ymm2, %ymm0, %ymm2, %ymm1, %edx, %ecx    // equal
        popcntl %edx, %edx                      // e
        lanes_16 vpcmpgtd, %ymm3, %ymm4, %ymm3, %ymm5, %ecx, %ebp    // greater
        popcntl %ecx, %ecx                      // g
        movl %eax, S_L(%esp)
        movl %edx, S_E(%esp)
        movl %ecx, S_G(%esp)
        addl %ebx, %eax
        movl %eax, S_EQUAL_LO(%esp)
        addl %edx, %eax
        movl %eax, S_GREATER_LO(%esp)
        addl %ecx, %eax                         // lo + m
        movl %eax, S_END(%esp)

        // Distribution: the same three tests again, each class's lanes:
        // eax less, edx equal, ecx greater.
        vpxor .Lsign_bits, %ymm2, %ymm3
        vpxor .Lsign_bits, %ymm0, %ymm4
        vpxor .Lsign_bits, %ymm1, %ymm5
        lanes_16 vpcmpgtd, %ymm4, %ymm3, %ymm5, %ymm3, %eax, %ebp    // less
        lanes_16 vpcmpeqd, %ymm2, %ymm0, %ymm2, %ymm1, %edx, %ebp    // equal
        lanes_16 vpcmpgtd, %ymm3, %ymm4, %ymm3, %ymm5, %ecx, %ebp    // greater

        // Each class's lanes gathered: the less and greater blocks' into
        // the next side's slots, the equal block's tags beside them, the
        // greater block's keys left in ymm7 and ymm6 too. From here edi is
        // the next side's.
        xorl $32, %edi                          // side ^= 1
        pair_indices %eax, %al, %ah
        gather_pair %ymm0, %ymm1, %ymm7
        vmovdqu %ymm7, S_SLOTS+64(%esp,%edi,8)
        vmovdqu %ymm6, S_SLOTS+96(%esp,%edi,8)
        gather_pair (%esi), 32(%esi), %ymm7
        vmovdqu %ymm7, S_SLOTS(%esp,%edi,8)
        vmovdqu %ymm6, S_SLOTS+32(%esp,%edi,8)
        pair_indices %edx, %dl, %dh
        gather_pair (%esi), 32(%esi), %ymm7
        vmovdqu %ymm7, S_EQUAL_TAGS(%esp,%edi,8)
        vmovdqu %ymm6, S_EQUAL_TAGS+32(%esp,%edi,8)
        pair_indices %ecx, %cl, %ch
        gather_pair (%esi), 32(%esi), %ymm7
        vmovdqu %ymm7, S_SLOTS+S_GREATER(%esp,%edi,8)
        vmovdqu %ymm6, S_SLOTS+S_GREATER+32(%esp,%edi,8)
        gather_pair %ymm0, %ymm1, %ymm7
        vmovdqu %ymm7, S_SLOTS+S_GREATER+64(%esp,%edi,8)
        vmovdqu %ymm6, S_SLOTS+S_GREATER+96(%esp,%edi,8)

        // The blocks in order, each overwriting what the one before put
        // past its end, the eight slots past the range loaded before and
        // stored back after: ymm0 and ymm1 the destination's, ymm3 and ymm4
        // the source's.
        movl S_SRC_KEYS(%esp,%edi), %ecx        // the destination's keys
        movl S_SRC_TAGS(%esp,%edi), %edx        // and tags
        movl S_END(%esp), %eax
        vmovdqu (%ecx,%eax,4), %ymm0
        vmovdqu (%edx,%eax,4), %ymm1
        testl %edi, %edi
        jz 1f
        movl S_DST_KEYS(%esp,%edi), %ebp
        vmovdqu (%ebp,%eax,4), %ymm3
        movl S_DST_TAGS(%esp,%edi), %ebp
        vmovdqu (%ebp,%eax,4), %ymm4
1:      put_slot %ecx, %ebx, S_L(%esp), S_SLOTS+64
        put_slot %edx, %ebx, S_L(%esp), S_SLOTS
        movl S_EQUAL_LO(%esp), %eax
        put_pivot %ecx, %eax, S_E(%esp)
        put_slot %edx, %eax, S_E(%esp), S_EQUAL_TAGS
        movl S_GREATER_LO(%esp), %eax
        put_slot %ecx, %eax, S_G(%esp), S_SLOTS+S_GREATER+64
        put_slot %edx, %eax, S_G(%esp), S_SLOTS+S_GREATER
        movl S_END(%esp), %eax
        vmovdqu %ymm0, (%ecx,%eax,4)
        vmovdqu %ymm1, (%edx,%eax,4)
        // Settled pieces home, in order, where the source is the final
        // side: lo when the less block holds it alone, the equal block, hi
        // when the greater block holds it alone.
        testl %edi, %edi
        jz 3f
        movl S_DST_KEYS(%esp,%edi), %ecx        // the source's keys
        movl S_DST_TAGS(%esp,%edi), %edx        // and tags
        cmpl $1, S_L(%esp)
        jne 1f
        vmovdqu S_SLOTS+64(%esp,%edi,8), %ymm5
        vmovdqu %ymm5, (%ecx,%ebx,4)
        vmovdqu S_SLOTS(%esp,%edi,8), %ymm5
        vmovdqu %ymm5, (%edx,%ebx,4)
1:      movl S_EQUAL_LO(%esp), %eax
        put_pivot %ecx, %eax, S_E(%esp)
        put_slot %edx, %eax, S_E(%esp), S_EQUAL_TAGS
        cmpl $1, S_G(%esp)
        jne 2f
        movl S_GREATER_LO(%esp), %eax
        vmovdqu %ymm7, (%ecx,%eax,4)
        vmovdqu S_SLOTS+S_GREATER(%esp,%edi,8), %ymm5
        vmovdqu %ymm5, (%edx,%eax,4)
2:      movl S_END(%esp), %eax
        vmovdqu %ymm3, (%ecx,%eax,4)
        vmovdqu %ymm4, (%edx,%eax,4)
3:

        // The smaller block first, handed to the passes over 2 to 8, then
        // the larger; then a block of up to 8 goes to them too. The greater
        // block's keys are in ymm7 and ymm6.
        movl S_L(%esp), %eax
        movl S_G(%esp), %ecx
        cmpl $2, %eax
        jb .Lno_less_9_16
        cmpl $2, %ecx
        jb .Lless_9_16
        cmpl %ecx, %eax
        ja .Lgreater_first_9_16
        vmovdqu S_SLOTS+64(%esp,%edi,8), %ymm0
        vmovdqu S_SLOTS(%esp,%edi,8), %ymm1
        passes_2_8 %ebx, S_L(%esp)
        vmovdqu S_SLOTS+S_GREATER+64(%esp,%edi,8), %ymm0
        vmovdqu S_SLOTS+S_GREATER+96(%esp,%edi,8), %ymm1
        jmp .Lgreater_9_16
.Lgreater_first_9_16:
        vmovdqa %ymm7, %ymm0
        vmovdqu S_SLOTS+S_GREATER(%esp,%edi,8), %ymm1
        passes_2_8 S_GREATER_LO(%esp), S_G(%esp)
.Lless_9_16:
        movl S_L(%esp), %ebp
        leal S_SLOTS(%esp,%edi,8), %esi
        vmovdqu 64(%esi), %ymm0
        vmovdqu 96(%esi), %ymm1
        jmp .Lnext_9_16
.Lno_less_9_16:
        cmpl $2, %ecx
        jb .Ldone_9_16
        vmovdqa %ymm7, %ymm0
        vmovdqa %ymm6, %ymm1
.Lgreater_9_16:
        movl S_GREATER_LO(%esp), %ebx
        movl S_G(%esp), %ebp
        leal S_SLOTS+S_GREATER(%esp,%edi,8), %esi
.Lnext_9_16:
        cmpl $8, %ebp
        ja .Lpass_9_16
        vmovdqu (%esi), %ymm1
        passes_2_8 %ebx, %ebp
.Ldone_9_16:
        vzeroupper
        addl $S_FRAME, %esp
        .cfi_adjust_cfa_offset -S_FRAME
        pop_saved_registers
        ret
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_register_passes_9_16_i386, .-sortbench_register_passes_9_16_i386
#endif

#if defined(__ELF__)
        .section .rodata
#else
        .section .rdata,"dr"
#endif
        .p2align 5
.Lsign_bits:
        .fill 8, 4, 0x80000000
.Lsign_bit = .Lsign_bits

#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
