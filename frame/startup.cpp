// Reset and the catch-all handlers, the same in every image.
#include <stdint.h>

#include "regs/scb.h"
#include "seam/cpu.h"
#include "seam/hw.h"

int main(void);

extern "C" void NmiSR(void) {
  for (;;) cpu::stop("NmiSR");
}

extern "C" void FaultISR(void) {
  for (;;) cpu::stop("FaultISR");
}

extern "C" void IntDefaultHandler(void) {
  for (;;) cpu::stop("IntDefaultHandler");
}

#ifdef KX_HOST

// The board's loader has set up the statics; reset only enters main.
extern "C" {
uint32_t __STACK_TOP[1];
}

extern "C" void ResetISR(void) {
  hw::write32(SCB_BASE + SCB_O_CPACR, hw::read32(SCB_BASE + SCB_O_CPACR) | SCB_CPACR_FPU_FULL);
  main();
  for (;;) cpu::stop("main returned");
}

#else

// Section bounds from the linker script.
extern "C" uint32_t __data_load__[], __data_start__[], __data_end__[], __bss_start__[], __bss_end__[];

// A plain loop: a call to the library's memcpy would cost more flash.
extern "C" [[noreturn, gnu::optimize("no-tree-loop-distribute-patterns")]] void kx_runtime_init(void) {
  // The floating-point unit first: statics and main may use it.
  hw::write32(SCB_BASE + SCB_O_CPACR, hw::read32(SCB_BASE + SCB_O_CPACR) | SCB_CPACR_FPU_FULL);
  cpu::barrier();
  const uint32_t *src = __data_load__;
  for (uint32_t *dst = __data_start__; dst < __data_end__;) *dst++ = *src++;
  main();
  for (;;) cpu::stop("main returned");
}

// Stores the word in r2 from r0 up to r1 (both word-aligned), eight words
// a store while eight fit, then one at a time. The zeroed statics (the
// kernel heap above all) are most of what the start-up writes; word by
// word they would take over a millisecond at the reset clock. Uses r0-r10
// and no stack.
extern "C" [[gnu::naked]] void kx_fill_words(void) {
  __asm volatile(
      "mov r3, r2\n\t"
      "mov r4, r2\n\t"
      "mov r5, r2\n\t"
      "mov r6, r2\n\t"
      "mov r7, r2\n\t"
      "mov r8, r2\n\t"
      "mov r9, r2\n"
      "1:\n\t"
      "sub r10, r1, r0\n\t"
      "cmp r10, #32\n\t"
      "blo 2f\n\t"
      "stmia r0!, {r2-r9}\n\t"
      "b 1b\n"
      "2:\n\t"
      "cmp r0, r1\n\t"
      "bhs 3f\n\t"
      "str r2, [r0], #4\n\t"
      "b 2b\n"
      "3:\n\t"
      "bx lr\n");
}

// Fills the main stack region with 0xA5, the byte the kernel fills task
// stacks with, so that a debugger can tell how deep main and the handlers
// ever went (nothing is on that stack yet); sets the main stack pointer
// again (a debugger may reset without loading it); zeroes the statics;
// then continues in C++.
extern "C" [[gnu::naked, noreturn]] void kx_runtime_start(void) {
  __asm volatile(
      "ldr r0, =__STACK_BASE\n\t"
      "ldr r1, =__STACK_TOP\n\t"
      "ldr r2, =0xA5A5A5A5\n\t"
      "bl kx_fill_words\n\t"
      "msr msp, r1\n\t"
      "ldr r0, =__bss_start__\n\t"
      "ldr r1, =__bss_end__\n\t"
      "mov r2, #0\n\t"
      "bl kx_fill_words\n\t"
      "b kx_runtime_init\n");
}

extern "C" [[gnu::naked, noreturn]] void ResetISR(void) { __asm volatile("b kx_runtime_start\n"); }

#endif
