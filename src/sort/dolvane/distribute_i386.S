// The scalar distribution's loop over a long range on 32-bit x86
// (dolvane_scalar.h's distribute): a function of its own, as it takes all
// seven general registers, the frame pointer's too, which inline assembly
// cannot have in every build. The seventh holds the destination tags'
// offset as the tag store's base, which saves the loop an add an element
// and made it a quarter faster on a Zen 3. CPUs with SSE2 take the loop
// below instead.
//
// void sortbench_distribute_i386(uint32_t p, uint32_t end, uint32_t less, uint32_t greater, uint32_t pivot,
//                                uint32_t src_tags_from_keys, uint32_t dst_tags_from_keys,
//                                uint32_t equal_base, uint32_t equal_base_1)
// Word numbers (address / 4), as in the inline loop: p runs over the source
// keys up to end (p < end), less and greater are the two blocks' cursors into
// the destination keys, and the equal cursor is equal_base + p - less -
// greater (equal_base_1 = equal_base + 1, for a round's second element). The
// tags lie src_tags_from_keys bytes from the source keys and
// dst_tags_from_keys bytes from the destination keys.
//
// Its call frame information follows every push and pop, so debuggers and
// profilers unwind through it from any instruction.
#include "../i386_saved_registers.h"

        .text
        .globl sortbench_distribute_i386
#if defined(__ELF__)
        .type sortbench_distribute_i386, @function
#endif
        .p2align 4
sortbench_distribute_i386:
        .cfi_startproc
        push_saved_registers
        // Arguments from 20(%esp): p, end, less, greater, pivot, source
        // tags, destination tags, equal_base, equal_base_1.
        movl 20(%esp), %edx          // p
        movl 28(%esp), %ecx          // less
        movl 32(%esp), %ebx          // greater
        movl 36(%esp), %ebp          // pivot
        movl 44(%esp), %edi          // destination tags, bytes from the keys
        // An odd count starts in the round's second step, one word early.
        movl 24(%esp), %eax
        subl %edx, %eax
        testl $1, %eax
        jz 1f
        decl %edx
        jmp 2f
// One element, OFF bytes past p's slot; EB is the stack offset of its equal_base.
// pivot - key sets carry for a greater key: cmovb picks the greater cursor,
// adc advances it. key - pivot then does the same for a less key.
#define STEP(OFF, EB)                                 \
        movl OFF(,%edx,4), %eax;                      \
        movl EB(%esp), %esi;                          \
        addl %edx, %esi;                              \
        subl %ecx, %esi;                              \
        subl %ebx, %esi;                              \
        cmpl %eax, %ebp;                              \
        cmovbl %ebx, %esi;                            \
        adcl $0, %ebx;                                \
        cmpl %ebp, %eax;                              \
        cmovbl %ecx, %esi;                            \
        adcl $0, %ecx;                                \
        movl %eax, (,%esi,4);                         \
        movl 40(%esp), %eax;                          \
        movl OFF(%eax,%edx,4), %eax;                  \
        movl %eax, (%edi,%esi,4)
        .p2align 4
1:      STEP(0, 48)
2:      STEP(4, 52)
        addl $2, %edx
        cmpl 24(%esp), %edx
        jb 1b
#undef STEP
        pop_saved_registers
        ret
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_distribute_i386, .-sortbench_distribute_i386
#endif

// The same loop where the CPU has SSE2, for ranges of 16 elements on: the
// 64-bit loop's steps on a cursor of each block, the two tags' offsets
// waiting in xmm registers rather than on the stack. What these loops wait
// on is their loads: this one makes the 64-bit loop's two loads and two
// stores an element, where the one above loads four times (and five with
// the pivot a memory operand of its compares, to free a register for the
// equal cursor, which measured slower still). Four elements a round.
//
// The tag goes through xmm2 and is stored from there, with the destination
// tags' byte offset as the store's base, so the store's address is the
// chosen cursor itself, as the key store's is. Adding the offset to the
// cursor first, to store the tag from a general register, cost the whole
// sort 4 to 6 % at 10,000 to 80,000 elements on a Zen 3. Freeing a general
// register for the offset cost more: the pivot a memory operand, or the
// equal cursor worked out from the other two as in the loop above.
//
// void sortbench_distribute_sse2_i386(uint32_t p, uint32_t end, uint32_t less, uint32_t equal,
//                                     uint32_t greater, uint32_t pivot, uint32_t src_tags_from_keys,
//                                     uint32_t dst_tags_from_keys)
// As above, with the equal cursor a word number too, the source tags
// src_tags_from_keys bytes and the destination tags dst_tags_from_keys
// words from the keys.
        .globl sortbench_distribute_sse2_i386
#if defined(__ELF__)
        .type sortbench_distribute_sse2_i386, @function
#endif
        .p2align 4
sortbench_distribute_sse2_i386:
        .cfi_startproc
        push_saved_registers
        // Arguments from 20(%esp): p, end, less, equal, greater, pivot,
        // source tags, destination tags.
        movl 20(%esp), %edx          // p
        movl 28(%esp), %ecx          // less
        movl 32(%esp), %esi          // equal
        movl 36(%esp), %ebx          // greater
        movl 40(%esp), %edi          // pivot
        movd 44(%esp), %xmm0         // source tags, bytes from the keys
        movl 48(%esp), %eax          // destination tags, words from the keys,
        shll $2, %eax                // in bytes: the tag store's base
        movd %eax, %xmm1
        // Four elements a round: a count of 4k + r (r > 0) enters the round
        // at its step 5 - r (labels 1 to 4), p 4 - r words early.
        movl 24(%esp), %eax
        subl %edx, %eax
        andl $3, %eax
        jz 1f
        leal -4(%edx,%eax), %edx
        cmpl $2, %eax
        jb 4f
        je 3f
        jmp 2f
// One element, OFF bytes past p's slot, into the slot %ebp picks, its tag
// by way of xmm2. pivot - key sets carry for a greater key: cmovb picks the
// greater cursor, adc advances it.
// key - pivot then sets carry for a less key and zero for an equal one, for
// the less cursor (cmovb, adc) and the equal cursor (cmove of equal + 1,
// made in the key's register once the key is stored).
#define STEP(OFF)                                     \
        movl OFF(,%edx,4), %eax;                      \
        movl %esi, %ebp;                              \
        cmpl %eax, %edi;                              \
        cmovbl %ebx, %ebp;                            \
        adcl $0, %ebx;                                \
        cmpl %edi, %eax;                              \
        cmovbl %ecx, %ebp;                            \
        movl %eax, (,%ebp,4);                         \
        leal 1(%esi), %eax;                           \
        cmovel %eax, %esi;                            \
        adcl $0, %ecx;                                \
        movd %xmm0, %eax;                             \
        movd OFF(%eax,%edx,4), %xmm2;                 \
        movd %xmm1, %eax;                             \
        movd %xmm2, (%eax,%ebp,4)
        .p2align 4
1:      STEP(0)
2:      STEP(4)
3:      STEP(8)
4:      STEP(12)
        addl $4, %edx
        cmpl 24(%esp), %edx
        jb 1b
#undef STEP
        pop_saved_registers
        ret
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_distribute_sse2_i386, .-sortbench_distribute_sse2_i386
        .section .note.GNU-stack,"",@progbits
#endif
