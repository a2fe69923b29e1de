/* KX5810QFP: 1 MB of flash from 0, 256 KB of SRAM from 0x20000000. */
MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 1024K
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 256K
}
INCLUDE image_sections.ld
