/* The guest's memory: the boot sector at 0x7C00, the code and data the boot
   sector loads right behind it (in real mode, so below the BIOS's data at
   0x90000); .bss from 1 MiB; a 4 MiB hole that paging leaves unmapped, then
   the stack's 8 MiB, which grows down towards the hole; the heap from 16 MiB
   to 236 MiB; then 4 MiB in pages of 4 KiB that can be taken away one by
   one, for arrays flush against a page that faults; all within the PC's
   256 MiB (run.sh) and below the BIOS's tables at its top. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(boot_sector)

SECTIONS
{
    . = 0x7C00;
    .boot : { KEEP(*(.boot)) }
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) *(.got) *(.got.plt) *(.igot.plt) *(.iplt) }
    /* A static link at fixed addresses leaves nothing to relocate at run time. */
    .rel.dyn : { *(.rel.*) }
    ASSERT(SIZEOF(.rel.dyn) == 0, "the guest image needs run-time relocations")
    __load_end = .;
    ASSERT(__load_end <= 0x90000, "the guest image is too large for the boot sector to load below 0x90000")
    __load_sectors = (__load_end - 0x7E00 + 511) / 512;

    . = 0x100000;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    __stack_guard = 0x400000;
    ASSERT(__bss_end <= __stack_guard, "the guest's .bss reaches the stack's guard")
    __stack_top = 0x1000000;
    __heap_start = 0x1000000;
    __heap_end = 0xEC00000;
    __edge_window = 0xEC00000;

    /* No unwinding: a C++ exception or a failed check stops the guest. */
    /DISCARD/ : { *(.eh_frame) *(.eh_frame_hdr) *(.gcc_except_table*) *(.note*) *(.comment) }
}
