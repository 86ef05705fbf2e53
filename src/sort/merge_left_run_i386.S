// The merge's steps over the left run on 32-bit x86 (merge_sort.cpp's
// left_run_steps): a function of its own, as the loop needs all seven
// general registers, the frame pointer's too, which inline assembly cannot
// have in every build.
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
        .text
        .globl sortbench_merge_left_run_i386
#if defined(__ELF__)
        .type sortbench_merge_left_run_i386, @function
#endif
        .p2align 4
sortbench_merge_left_run_i386:
        .cfi_startproc
        pushl %ebp
        .cfi_adjust_cfa_offset 4
        .cfi_rel_offset %ebp, 0
        pushl %ebx
        .cfi_adjust_cfa_offset 4
        .cfi_rel_offset %ebx, 0
        pushl %esi
        .cfi_adjust_cfa_offset 4
        .cfi_rel_offset %esi, 0
        pushl %edi
        .cfi_adjust_cfa_offset 4
        .cfi_rel_offset %edi, 0
        movl 20(%esp), %eax          // c
        movl (%eax), %ebx            // left
        movl 4(%eax), %ecx           // right
        movl 8(%eax), %edx           // out
        movl (%ebx), %esi            // a
        movl (%ecx), %edi            // b
        .p2align 4
1:      cmpl %esi, %edi
        movl %esi, %eax
        cmovbl %edi, %eax
        movl %eax, (%edx)            // the key
        movl %ebx, %ebp
        cmovbl %ecx, %ebp            // the candidate taken
        movl 28(%esp), %eax
        movl (%ebp,%eax), %eax
        movl 32(%esp), %ebp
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
        cmpl 24(%esp), %ebx
        jbe 1b
        movl 20(%esp), %eax
        movl %ebx, (%eax)
        movl %ecx, 4(%eax)
        movl %edx, 8(%eax)
        popl %edi
        .cfi_adjust_cfa_offset -4
        .cfi_restore %edi
        popl %esi
        .cfi_adjust_cfa_offset -4
        .cfi_restore %esi
        popl %ebx
        .cfi_adjust_cfa_offset -4
        .cfi_restore %ebx
        popl %ebp
        .cfi_adjust_cfa_offset -4
        .cfi_restore %ebp
        ret
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_merge_left_run_i386, .-sortbench_merge_left_run_i386
        .section .note.GNU-stack,"",@progbits
#endif
