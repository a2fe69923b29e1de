/* Test firmware for the emulated Cortex-M4F board (mps2-an386): code from 0,
   RAM from 0x20000000. The kernel's code and statics are gathered in sections
   of their own so that the footprint benchmark can report them. */

ENTRY(ResetISR)

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 1M
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 256K
}

SECTIONS
{
    .isr_vector : { KEEP(*(.isr_vector)) } > FLASH

    .kernel_text :
    {
        __kernel_text_start = .;
        *libkx_kernel_*.a:*(.text .text.* .rodata .rodata.* .kx_task_return)
        . = ALIGN(4);
        __kernel_text_end = .;
    } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    .ARM.exidx : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } > FLASH

    .bss (NOLOAD) :
    {
        __bss_start__ = .;
        *(.bss.ucHeap)
        __kernel_bss_start = .;
        *libkx_kernel_*.a:*(.bss .bss.* COMMON)
        __kernel_bss_end = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end__ = .;
    } > SRAM

    .stack (NOLOAD) : ALIGN(8)
    {
        __STACK_BASE = .;
        . += 4096;
        __STACK_TOP = .;
    } > SRAM

    .data :
    {
        __data_start__ = .;
        __kernel_data_start = .;
        *libkx_kernel_*.a:*(.data .data.*)
        __kernel_data_end = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end__ = .;
    } > SRAM AT > FLASH
    __data_load__ = LOADADDR(.data);

    /DISCARD/ : { *(.comment) }
}
