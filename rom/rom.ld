/* The on-chip ROM's code, built from our own routines. The group pointer
   words and the group tables (ROM_BASE to ROM_CODE, regs/rom.h) are laid out
   from the routine list by whatever loads this image; the code and the
   list follow them. ROM code keeps nothing in RAM. */
MEMORY
{
    ROM (rx) : ORIGIN = 0x01001000, LENGTH = 0xF000
}

ENTRY(kx_rom_routines)

SECTIONS
{
    .text :
    {
        KEEP(*(.rodata.kx_rom_routines))
        KEEP(*(.rodata.kx_rom_routine_count))
        *(.text*)
        *(.rodata*)
    } > ROM

    .data :
    {
        *(.data*)
        *(.bss*)
        *(COMMON)
    } > ROM

    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }
}

ASSERT(SIZEOF(.data) == 0, "a ROM routine keeps data in RAM")
