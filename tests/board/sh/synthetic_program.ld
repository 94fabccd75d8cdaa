/* ROM at 0; the RAM routines run at 0x0C1D1340 and are stored after the ROM
   code, from where the program copies them. */
ENTRY(_reset)
SECTIONS
{
    .text 0x00000000 : { *(.text) }
    .ram 0x0C1D1340 : AT(ALIGN(LOADADDR(.text) + SIZEOF(.text), 4)) { *(.ram) }
    __ram_load = LOADADDR(.ram);
    __ram_start = ADDR(.ram);
    __ram_end = ADDR(.ram) + SIZEOF(.ram);
    /DISCARD/ : { *(.note*) *(.comment) }
}
