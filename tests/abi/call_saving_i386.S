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
        .section .note.GNU-stack,"",@progbits
#endif
