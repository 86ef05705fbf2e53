// The four registers a 32-bit x86 function must give back to its caller,
// pushed on entry and popped before it returns, each step with its call
// frame information, so debuggers and profilers unwind through every
// instruction (for the sorts' functions in assembly, and the test that calls
// them).
.macro push_saved_registers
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
.endm

.macro pop_saved_registers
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
.endm
