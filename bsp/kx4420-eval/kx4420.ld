/* KX4420: 256 KB of flash from 0, 32 KB of SRAM from 0x20000000. */
MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 32K
}
INCLUDE image_sections.ld
