// The guest's first steps on a bare PC: the boot sector, which the BIOS loads
// from the floppy to 0x7C00 and which loads the rest of the image behind it,
// then switches to 32-bit protected mode with flat segments; and the 32-bit
// entry, which clears .bss, turns paging on, takes a stack and calls
// guest_start. Faults land
// in handlers that report them, so a bad instruction ends the run with a
// message rather than a silent reset.
#define CODE_SELECTOR 0x08
#define DATA_SELECTOR 0x10
#define LOAD_SEGMENT 0x07E0  // 0x7E00, right behind the boot sector
#define SECTORS_PER_TRACK 18  // a 1.44 MB floppy: 18 sectors, 2 heads

        .section .boot, "ax"
        .code16
        .globl boot_sector
boot_sector:
        cli
        xorw %ax, %ax
        movw %ax, %ds
        movw %ax, %ss
        movw $0x7C00, %sp
        ljmp $0, $1f  // some BIOSes enter at 07C0:0000
1:      movb %dl, boot_drive
        movw $LOAD_SEGMENT, %ax
        movw %ax, %es
        movw $1, %si  // the sector to read next, counted from 0
        movw $__load_sectors, %di

read_sector:
        // One sector a call: a read never crosses a 64 KiB DMA boundary.
        movw %si, %ax
        xorw %dx, %dx
        movw $SECTORS_PER_TRACK, %bx
        divw %bx  // ax = track, dx = sector within it
        movb %dl, %cl
        incb %cl  // sectors count from 1
        movb %al, %dh
        andb $1, %dh  // head
        shrw $1, %ax
        movb %al, %ch  // cylinder
        movb boot_drive, %dl
        movb $3, tries
2:      movw $0x0201, %ax
        xorw %bx, %bx
        int $0x13
        jnc 3f
        xorb %ah, %ah  // reset the drive, then try again
        int $0x13
        decb tries
        jnz 2b
        movw $load_failed, %si
        jmp boot_halt
3:      movw %es, %ax
        addw $(512 / 16), %ax
        movw %ax, %es
        incw %si
        decw %di
        jnz read_sector

        // A20 through the system control port, then protected mode.
        inb $0x92, %al
        orb $2, %al
        andb $0xFE, %al
        outb %al, $0x92
        lgdt gdt_descriptor
        movl %cr0, %eax
        orl $1, %eax
        movl %eax, %cr0
        ljmpl $CODE_SELECTOR, $protected_entry

// A message on the debug port, then a halt.
boot_halt:
        lodsb
        testb %al, %al
        jz 4f
        outb %al, $0xE9
        jmp boot_halt
4:      hlt
        jmp 4b

load_failed:
        .asciz "guest: the floppy could not be read\n"
boot_drive:
        .byte 0
tries:
        .byte 0

        .p2align 3
gdt:
        .quad 0
        .quad 0x00CF9A000000FFFF  // code: base 0, limit 4 GiB, 32-bit
        .quad 0x00CF92000000FFFF  // data: base 0, limit 4 GiB
gdt_descriptor:
        .word gdt_descriptor - gdt - 1
        .long gdt

        .org 510
        .word 0xAA55

        .section .text.start, "ax"
        .code32
protected_entry:
        movw $DATA_SELECTOR, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %fs
        movw %ax, %gs
        movw %ax, %ss
        cld
        movl $__bss_start, %edi
        movl $__bss_end, %ecx
        subl %edi, %ecx
        xorl %eax, %eax
        rep stosb

        // Paging, with every 4 MiB page mapped to itself but the one below
        // the stack: a stack that overflows faults there rather than
        // overwriting what lies below it (the fault, with no stack left to
        // report it on, resets the PC, which ends the run). The edge window
        // (guest.ld) is mapped in 4 KiB pages.
        movl $page_directory, %edi
        movl $0x83, %eax  // present, writable, 4 MiB
        movl $1024, %ecx
7:      movl %eax, (%edi)
        addl $0x400000, %eax
        addl $4, %edi
        loop 7b
        movl $__stack_guard, %eax
        shrl $22, %eax
        movl $0, page_directory(,%eax,4)
        // The edge window in 4 KiB pages, all present to begin with.
        movl $edge_page_table, %edi
        movl $__edge_window, %eax
        orl $0x03, %eax  // present, writable
        movl $1024, %ecx
8:      movl %eax, (%edi)
        addl $0x1000, %eax
        addl $4, %edi
        loop 8b
        movl $__edge_window, %eax
        shrl $22, %eax
        movl $edge_page_table, %edx
        orl $0x03, %edx
        movl %edx, page_directory(,%eax,4)
        movl %cr4, %eax
        orl $0x10, %eax  // PSE: 4 MiB pages
        movl %eax, %cr4
        movl $page_directory, %eax
        movl %eax, %cr3
        movl %cr0, %eax
        orl $0x80010000, %eax  // PG, WP
        movl %eax, %cr0

        movl $__stack_top, %esp
        call install_fault_handlers
        // The stack as the 32-bit ABI has it at a call: 16-byte aligned.
        call guest_start
        .globl guest_stop
guest_stop:
        // Bochs's magic breakpoint hands control to its debugger, which
        // quits; anywhere else the CPU stays halted.
        xchgw %bx, %bx
        cli
5:      hlt
        jmp 5b

// The interrupt descriptor table: CPU exceptions 0-31 only, since the guest
// runs with interrupts off.
install_fault_handlers:
        movl $fault_stubs, %eax
        movl $idt, %edi
        movl $32, %ecx
6:      movw %ax, (%edi)
        movw $CODE_SELECTOR, 2(%edi)
        movw $0x8E00, 4(%edi)  // present, ring 0, 32-bit interrupt gate
        movl %eax, %edx
        shrl $16, %edx
        movw %dx, 6(%edi)
        addl $fault_stub_size, %eax
        addl $8, %edi
        loop 6b
        lidt idt_descriptor
        ret

// Each stub pushes a zero where the CPU pushes no error code, then its
// vector; every stub takes 16 bytes, so the table is filled by stepping.
        .p2align 4
fault_stubs:
        .irp vector, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        .if !((\vector == 8) || (\vector >= 10 && \vector <= 14) || (\vector == 17) || (\vector == 21) || (\vector == 29) || (\vector == 30))
        pushl $0
        .endif
        pushl $\vector
        jmp fault_common
        .p2align 4
        .endr
        .set fault_stub_size, 16

fault_common:
        // Argument: the frame {vector, error code, eip, cs, eflags}.
        movl %esp, %eax
        andl $-16, %esp
        subl $12, %esp
        pushl %eax
        call guest_fault
        jmp guest_stop

        .section .data
        .p2align 3
idt_descriptor:
        .word 32 * 8 - 1
        .long idt

        .section .bss
        .p2align 12
page_directory:
        .skip 4096
        .globl edge_page_table
edge_page_table:
        .skip 4096
        .p2align 3
idt:
        .skip 32 * 8

        .section .note.GNU-stack, "", @progbits
