/* The emulated board for the start-up test: code at 0, RAM at 0x20000000. */
MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 4096K
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 1024K
}
__kx_statics_room = 0x400;
INCLUDE image_sections.ld
