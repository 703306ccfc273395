/* A DOS program (K7TUNE.COM, K7CMOS.COM): one flat image loaded at offset
   100h of its segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Nothing runs constructors before RunProgram. */
  .init_array : { *(.init_array* .ctors*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run on DOS")
/* The stack grows down from the top of the segment. */
ASSERT(__bss_end <= 0xE000, "program and data leave too little stack")
