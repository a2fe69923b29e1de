/* Sections of every image. The board's script defines the FLASH and SRAM
   regions; the build gives __kx_statics_room, the room the zero-initialised
   statics after the kernel heap may take. The main stack region follows that
   room, so its address depends only on the heap and the kernel
   configuration, not on how much of the room an image uses. */

ENTRY(ResetISR)

SECTIONS
{
    .isr_vector :
    {
        KEEP(*(.isr_vector))
    } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.kx_task_return)  /* last: the kernel port's, see there */
        . = ALIGN(4);
    } > FLASH

    .ARM.exidx :
    {
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    } > FLASH

    /* No static constructors: nothing runs before main but the start-up. */
    .init_array : { KEEP(*(.init_array*)) } > FLASH
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not allowed in an image")

    /* Zero-initialised data first, beginning with the kernel heap. */
    .bss (NOLOAD) :
    {
        __bss_start__ = .;
        *(.bss.ucHeap)
        __kx_heap_end = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end__ = .;
    } > SRAM

    __kx_stack_start = ALIGN(__kx_heap_end + __kx_statics_room, 8);

    ASSERT(__bss_end__ <= __kx_stack_start, "zero-initialised statics overflow into the main stack region")

    .stack __kx_stack_start (NOLOAD) :
    {
        __STACK_BASE = .;
        . += 4096;
        __STACK_TOP = .;
    } > SRAM
    ASSERT(__kx_stack_start % 8 == 0, "the main stack region must be aligned to 8")

    .data :
    {
        __data_start__ = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end__ = .;
    } > SRAM AT > FLASH
    __data_load__ = LOADADDR(.data);

    /DISCARD/ : { *(.comment) *(.ARM.attributes.discard) }
}
