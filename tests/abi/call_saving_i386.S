// uint32_t sortbench_call_saving(const void* fn, const uint32_t* args, uint32_t count)
// Calls fn with count (at most 16) 32-bit stack arguments, with marks in the
// registers a 32-bit x86 function must give back as it got them, and the
// direction flag clear. Returns a bit for each that came back otherwise:
// ebx 1, esi 2, edi 4, ebp 8, the direction flag 16.
#include "i386_saved_registers.h"

        .text
        .globl sortbench_call_saving
#if defined(__ELF__)
        .type sortbench_call_saving, @function
#endif
        .p2align 4
sortbench_call_saving:
        .cfi_startproc
        push_saved_registers
        movl 20(%esp), %eax          // fn
        movl 24(%esp), %edx          // args
        movl 28(%esp), %ecx          // count
        subl $64, %esp               // room for 16 arguments
        .cfi_adjust_cfa_offset 64
1:      testl %ecx, %ecx
        jz 2f
        decl %ecx
        movl (%edx,%ecx,4), %ebx
        movl %ebx, (%esp,%ecx,4)
        jmp 1b
2:      movl $0x1badb002, %ebx
        movl $0x2badb003, %esi
        movl $0x3badb004, %edi
        movl $0x4badb005, %ebp
        cld
        call *%eax
        xorl %eax, %eax
        cmpl $0x1badb002, %ebx
        je 3f
        orl $1, %eax
3:      cmpl $0x2badb003, %esi
        je 4f
        orl $2, %eax
4:      cmpl $0x3badb004, %edi
        je 5f
        orl $4, %eax
5:      cmpl $0x4badb005, %ebp
        je 6f
        orl $8, %eax
6:      pushfl
        .cfi_adjust_cfa_offset 4
        popl %edx
        .cfi_adjust_cfa_offset -4
        testl $0x400, %edx
        jz 7f
        orl $16, %eax
        cld
7:      addl $64, %esp
        .cfi_adjust_cfa_offset -64
        pop_saved_registers
        ret
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_call_saving, .-sortbench_call_saving
#endif

// void sortbench_register_passes_2_8_from_memory(const pass_sides* sides, uint32_t side, uint32_t lo, uint32_t m)
// sortbench_register_passes_2_8_i386 with stack arguments, the range's keys
// and tags loaded from side's pair at lo; touches no register the function
// must give back, and returns from it to its caller.
        .globl sortbench_register_passes_2_8_from_memory
#if defined(__ELF__)
        .type sortbench_register_passes_2_8_from_memory, @function
#endif
        .p2align 4
sortbench_register_passes_2_8_from_memory:
        .cfi_startproc
        movl 4(%esp), %eax           // sides
        movl 8(%esp), %edx           // side
        movl (%eax,%edx,4), %ecx     // keys[side]
        movl 12(%esp), %edx          // lo
        vmovdqu (%ecx,%edx,4), %ymm0
        movl 8(%esp), %edx
        movl 8(%eax,%edx,4), %ecx    // tags[side]
        movl 12(%esp), %edx
        vmovdqu (%ecx,%edx,4), %ymm1
        movl 12(%esp), %ecx          // lo
        movl 8(%esp), %edx
        shll $4, %edx
        addl 16(%esp), %edx          // m + 16 * side
        jmp sortbench_register_passes_2_8_i386
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_register_passes_2_8_from_memory, .-sortbench_register_passes_2_8_from_memory
#endif

// void sortbench_register_passes_9_16_from_memory(const pass_sides* sides, uint32_t side, uint32_t lo, uint32_t m)
// sortbench_register_passes_9_16_i386 with stack arguments; touches no
// register the function must give back, and returns from it to its caller.
        .globl sortbench_register_passes_9_16_from_memory
#if defined(__ELF__)
        .type sortbench_register_passes_9_16_from_memory, @function
#endif
        .p2align 4
sortbench_register_passes_9_16_from_memory:
        .cfi_startproc
        movl 4(%esp), %eax           // sides
        movl 12(%esp), %ecx          // lo
        movl 8(%esp), %edx
        shll $5, %edx
        addl 16(%esp), %edx          // m + 32 * side
        jmp sortbench_register_passes_9_16_i386
        .cfi_endproc
#if defined(__ELF__)
        .size sortbench_register_passes_9_16_from_memory, .-sortbench_register_passes_9_16_from_memory
#endif

#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
