// The merge sort's loops on 32-bit x86: functions of their own, as they need
// all seven general registers, the frame pointer's too, which inline assembly
// cannot have in every build.
//
// The merge's steps over the left run (merge_sort.cpp's left_run_steps).
//
// void sortbench_merge_left_run_i386(merge_cursors* c, const uint32_t* left_last,
//                                    ptrdiff_t scratch_tags_from_keys, ptrdiff_t tags_from_keys)
// c holds the left run's cursor, the right run's (pointers into the scratch
// keys, the right run reversed) and the output cursor (into the keys), and
// gets them back where the left run is used up. Per step, CF = b < a sends
// the right run's candidate; each run's next candidate is loaded from beside
// its cursor as it stands before the step, so the load need not wait for the
// step's comparison, only the conditional move that takes it.
//
// Its call frame information follows every push and pop, so debuggers and
// profilers unwind through it from any instruction.
#include "i386_saved_registers.h"

// One step over the left run, looping while it lasts: ebx and ecx the left
// and right runs' cursors (the right run reversed), esi and edi their
// candidates a and b, edx the output cursor. CF = b < a takes the right
// run's candidate; each run's next candidate is loaded from beside its
// cursor before the step's choice, so only the conditional move waits on it.
// The scratch tags' and tags' byte offsets from the keys, and the left run's
// last slot, are read from the caller's stack slots at the given offsets.
.macro left_run_steps scratch_tags, tags, left_last
.Lleft_run_step\@:
        cmpl %esi, %edi
        movl %esi, %eax
        cmovbl %edi, %eax
        movl %eax, (%edx)            // the key
        movl %ebx, %ebp
        cmovbl %ecx, %ebp            // the candidate taken
        movl \scratch_tags(%esp), %eax
        movl (%ebp,%eax), %eax
        movl \tags(%esp), %ebp
        movl %eax, (%edx,%ebp)       // its tag
        movl 4(%ebx), %ebp
        cmovael %ebp, %esi
        movl -4(%ecx), %ebp
        cmovbl %ebp, %edi
        leal 4(%ebx), %ebp
        cmovael %ebp, %ebx
        leal -4(%ecx), %ebp
        cmovbl %ebp, %ecx
        addl $4, %edx
        cmpl \left_last(%esp), %ebx
        jbe .Lleft_run_step\@
.endm

        .text
        .globl sortbench_merge_left_run_i386
#if defined(__ELF__)
        .type sortbench_merge_left_run_i386, @function
#endif
        .p2align 4
sortbench_merge_left_run_i386:
        .cfi_startproc
        push_saved_registers
        movl 20(%esp), %eax          // c
        movl (%eax), %ebx            // left
        movl 4(%eax), %ecx           // right
        movl 8(%eax), %edx           // out
        movl (%ebx), %esi            // a
        movl (%ecx), %edi            // b
        .p2align 4
        left_run_steps 28, 32, 24
        movl 20(%esp), %eax
        movl %ebx, (%eax)
        movl %ecx, 4(%eax)
        movl %edx, 8(%eax)
        pop_saved_registers
        ret
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_merge_left_run_i386, .-sortbench_merge_left_run_i386
#endif

// The merge sort of a range of 2 to 16 elements on 32-bit x86 (merge_sort.cpp's
// merge_sort_small, which the probed build still takes): its merges in the
// recursion's order, from a table of (lo, mid, hi) slot triples, each the same
// copies (the left run as is, the right run reversed) and the same steps as
// merge_back: the left run's steps as in the loop above, then the full rule's
// (key test and index test) to the range's end. The merges of up to 5
// elements, 1 | 1, 2 | 1, 2 | 2 and 3 | 2, the commonest, have their copies
// and steps laid out with no loop: a loop's exit, mispredicted where the keys
// decide it, costs more than such a merge's steps; where the left run cannot
// yet be used up the index test, which holds, is left out. So only runs of 3
// or more reach the loops, and no look-ahead reads past the range. Laid out,
// the merges of 5 | 4 and 5 | 5 measured no faster than the loops. The C++
// steps kept the cursors and offsets on the stack.
//
// void sortbench_merge_small_i386(uint32_t* keys, uint32_t* scratch_keys, ptrdiff_t tags_from_keys,
//                                 ptrdiff_t scratch_tags_from_keys, const uint8_t* merges, uint32_t count)
// keys and scratch_keys point at the range's first slot; count triples.
        .text
        .globl sortbench_merge_small_i386
#if defined(__ELF__)
        .type sortbench_merge_small_i386, @function
#endif
// Count words of keys (and of tags, ebp bytes on) from esi, stepping by
// step (addl or subl), to slots edi.. of the scratch keys (tags ebx bytes
// on), leaving edi past the last.
.macro copy_run step, count
.Lcopy_run\@:
        movl (%esi), %eax
        movl %eax, (%edi)
        movl (%esi,%ebp), %eax
        movl %eax, (%edi,%ebx)
        \step $4, %esi
        addl $4, %edi
        decl \count
        jnz .Lcopy_run\@
.endm

// The stack below the saved registers: the merge's left run's last slot in the
// scratch keys, its last output slot, its first output slot and the left run's
// first slot; above them the arguments.
#define LEFT_LAST 0
#define OUT_LAST 4
#define OUT_FIRST 8
#define LEFT_FIRST 12
#define KEYS 36
#define SCRATCH 40
#define TAGS 44
#define SCRATCH_TAGS 48
#define MERGES 52
#define MERGES_END 56

// A step of a laid-out merge while the left run lasts, so the key test alone
// decides: edi and ecx the left and right runs' cursors, the output slot at
// off bytes from esi, the tags ebp bytes from the keys and the scratch tags
// ebx bytes from the scratch keys.
.macro key_test_step off
        movl (%edi), %eax            // a
        cmpl %eax, (%ecx)            // CF = b < a
        movl %edi, %edx
        cmovbl %ecx, %edx            // the candidate taken
        leal 4(%edi), %eax
        cmovael %eax, %edi
        leal -4(%ecx), %eax
        cmovbl %eax, %ecx
        movl (%edx), %eax
        movl %eax, \off(%esi)
        movl (%edx,%ebx), %eax
        movl %eax, \off(%esi,%ebp)
.endm

// The full rule's step of a laid-out merge, the key test's choice standing
// only while the left run lasts (LEFT_LAST its last slot), registers as for
// key_test_step; the taken candidate's run advances. Only at the merge's last
// step can i and j meet (at the left run's last slot or the one after it),
// and there the cursors are not used again.
.macro full_rule_step off
        movl (%edi), %eax            // a
        movl %edi, %edx
        cmpl %eax, (%ecx)            // CF = b < a
        cmovbl %ecx, %edx
        cmpl LEFT_LAST(%esp), %edi
        cmoval %ecx, %edx            // the candidate taken
        movl (%edx), %eax
        movl %eax, \off(%esi)
        movl (%edx,%ebx), %eax
        movl %eax, \off(%esi,%ebp)
        leal -4(%ecx), %eax
        cmpl %edx, %ecx
        cmovel %eax, %ecx
        leal 4(%edi), %eax
        cmovnel %eax, %edi
.endm

// The same, the merge's last step: no cursor moves.
.macro last_step off
        movl (%edi), %eax            // a
        movl %edi, %edx
        cmpl %eax, (%ecx)            // CF = b < a
        cmovbl %ecx, %edx
        cmpl LEFT_LAST(%esp), %edi
        cmovbel %edx, %ecx           // the candidate taken
        movl (%ecx), %eax
        movl %eax, \off(%esi)
        movl (%ecx,%ebx), %eax
        movl %eax, \off(%esi,%ebp)
.endm

// Word from_slot of keys and tags (esi, esi + ebp) to to_slot of the scratch
// keys and tags (edi, edi + ebx).
.macro copy_word from_slot, to_slot
        movl (4*\from_slot)(%esi), %eax
        movl %eax, (4*\to_slot)(%edi)
        movl (4*\from_slot)(%esi,%ebp), %eax
        movl %eax, (4*\to_slot)(%edi,%ebx)
.endm

// A merge of left | right slots from ebx (lo) with no loop: the copies, the
// left run as is and the right run reversed, then the steps of merge_back,
// the first left of them by the key test alone (the index test holds while
// fewer steps than the left run's length are made), the rest by the full
// rule; then on to the next merge.
.macro laid_out_merge left, right
        movl KEYS(%esp), %esi
        movl SCRATCH(%esp), %edi
        leal (%esi,%ebx,4), %esi     // the first output slot
        leal (%edi,%ebx,4), %edi     // i, the left run's first slot
        leal (4*(\left-1))(%edi), %eax
        movl %eax, LEFT_LAST(%esp)
        movl TAGS(%esp), %ebp
        movl SCRATCH_TAGS(%esp), %ebx
        .set .Lslot, 0
        .rept \left
        copy_word .Lslot, .Lslot
        .set .Lslot, .Lslot+1
        .endr
        .set .Lslot, 0
        .rept \right
        copy_word (\left+\right-1-.Lslot), (\left+.Lslot)
        .set .Lslot, .Lslot+1
        .endr
        leal (4*(\left+\right-1))(%edi), %ecx  // j
        .set .Lslot, 0
        .rept \left
        key_test_step (4*.Lslot)
        .set .Lslot, .Lslot+1
        .endr
        .rept \right-1
        full_rule_step (4*.Lslot)
        .set .Lslot, .Lslot+1
        .endr
        last_step (4*.Lslot)
        jmp 1b
.endm
        .p2align 4
sortbench_merge_small_i386:
        .cfi_startproc
        push_saved_registers
        subl $16, %esp
        .cfi_adjust_cfa_offset 16
        movl MERGES(%esp), %eax
        movl MERGES_END(%esp), %ecx  // the count, made the table's end
        leal (%ecx,%ecx,2), %ecx
        addl %eax, %ecx
        movl %ecx, MERGES_END(%esp)
1:      movl MERGES(%esp), %eax
        cmpl MERGES_END(%esp), %eax
        jae 9f
        movzbl (%eax), %ebx          // lo
        movzbl 1(%eax), %ecx         // mid
        movzbl 2(%eax), %edx         // hi
        addl $3, %eax
        movl %eax, MERGES(%esp)
        cmpl %ebx, %ecx
        je 7f                        // a merge of 1 | 1
        movl %edx, %eax
        subl %ebx, %eax              // the merge's length less one
        cmpl $2, %eax
        je 2f                        // 2 | 1
        cmpl $3, %eax
        je 3f                        // 2 | 2
        cmpl $4, %eax
        je 6f                        // 3 | 2
        movl KEYS(%esp), %esi
        movl SCRATCH(%esp), %edi
        leal (%edi,%ecx,4), %eax
        movl %eax, LEFT_LAST(%esp)
        leal (%esi,%edx,4), %eax
        movl %eax, OUT_LAST(%esp)
        subl %ecx, %edx              // the right run's length
        subl %ebx, %ecx
        incl %ecx                    // the left run's
        leal (%esi,%ebx,4), %esi
        movl %esi, OUT_FIRST(%esp)
        leal (%edi,%ebx,4), %edi
        movl %edi, LEFT_FIRST(%esp)
        movl TAGS(%esp), %ebp
        movl SCRATCH_TAGS(%esp), %ebx
        // The left run into the same scratch slots.
        copy_run addl, %ecx
        // The right run reversed, from slot hi down.
        movl OUT_LAST(%esp), %esi
        copy_run subl, %edx
        movl LEFT_FIRST(%esp), %ebx  // i
        leal -4(%edi), %ecx          // j, at slot hi
        movl OUT_FIRST(%esp), %edx   // the output cursor
        movl (%ebx), %esi            // a
        movl (%ecx), %edi            // b
        left_run_steps SCRATCH_TAGS, TAGS, LEFT_LAST
        // The full rule's steps: the key test's choice stands only while the
        // left run lasts.
5:      cmpl OUT_LAST(%esp), %edx
        ja 1b
        movl (%ebx), %esi            // a
        movl %ebx, %eax
        cmpl %esi, (%ecx)            // CF = b < a
        cmovbl %ecx, %eax
        movl %ecx, %ebp
        cmpl LEFT_LAST(%esp), %ebx
        cmovbel %eax, %ebp           // the candidate taken
        movl (%ebp), %eax
        movl %eax, (%edx)
        movl SCRATCH_TAGS(%esp), %eax
        movl (%ebp,%eax), %eax
        movl TAGS(%esp), %esi
        movl %eax, (%edx,%esi)
        leal -4(%ecx), %eax
        leal 4(%ebx), %esi
        cmpl %ebp, %ecx
        cmovel %eax, %ecx
        cmovnel %esi, %ebx
        addl $4, %edx
        jmp 5b
        // Merges of 2 | 1, 2 | 2 and 3 | 2, laid out.
2:      laid_out_merge 2, 1
3:      laid_out_merge 2, 2
6:      laid_out_merge 3, 2
        // A merge of 1 | 1, its loops laid out: the copies, then the full
        // rule's two steps, the first of which the index test passes.
7:      movl KEYS(%esp), %esi
        movl SCRATCH(%esp), %edi
        leal (%esi,%ebx,4), %esi     // the output slot
        leal (%edi,%ebx,4), %edi     // i, the left run's one slot
        movl %edi, LEFT_LAST(%esp)
        movl TAGS(%esp), %ebp
        movl SCRATCH_TAGS(%esp), %ebx
        movl (%esi), %eax
        movl %eax, (%edi)
        movl (%esi,%ebp), %eax
        movl %eax, (%edi,%ebx)
        movl 4(%esi), %eax
        movl %eax, 4(%edi)
        movl 4(%esi,%ebp), %eax
        movl %eax, 4(%edi,%ebx)
        leal 4(%edi), %ecx           // j
        movl (%edi), %eax            // a
        cmpl %eax, (%ecx)            // CF = b < a
        movl %edi, %edx
        cmovbl %ecx, %edx            // the candidate taken
        leal 4(%edi), %eax
        cmovael %eax, %edi
        leal -4(%ecx), %eax
        cmovbl %eax, %ecx
        movl (%edx), %eax
        movl %eax, (%esi)
        movl (%edx,%ebx), %eax
        movl %eax, (%esi,%ebp)
        movl (%edi), %eax            // a
        movl %edi, %edx
        cmpl %eax, (%ecx)            // CF = b < a
        cmovbl %ecx, %edx
        cmpl LEFT_LAST(%esp), %edi
        cmovbel %edx, %ecx           // the candidate taken
        movl (%ecx), %eax
        movl %eax, 4(%esi)
        movl (%ecx,%ebx), %eax
        movl %eax, 4(%esi,%ebp)
        jmp 1b
9:      addl $16, %esp
        .cfi_adjust_cfa_offset -16
        pop_saved_registers
        ret
        .cfi_endproc
#undef LEFT_LAST
#undef OUT_LAST
#undef OUT_FIRST
#undef LEFT_FIRST
#undef KEYS
#undef SCRATCH
#undef TAGS
#undef SCRATCH_TAGS
#undef MERGES
#undef MERGES_END
#if defined(__ELF__)
        .size sortbench_merge_small_i386, .-sortbench_merge_small_i386
        .section .note.GNU-stack,"",@progbits
#endif
