/* A .COM image, linked as ELF and then copied out flat: code and data from
   offset 0x100 of one segment, then .bss, then the stack up to the top of
   the segment. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .ctors : { __ctors_start = .; *(.init_array*) *(.ctors*) __ctors_end = .; }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors*) }
}

ASSERT(__ctors_end == __ctors_start, "static constructors would never run in a .COM image")
ASSERT(__bss_start <= 0x100 + 4096, "the .COM image is over 4 KiB")
ASSERT(__bss_end <= 0xF000, "too little room left for the stack")
