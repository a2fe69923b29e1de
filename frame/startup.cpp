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

// Plain loops: a call to the library's memcpy and memset would cost more flash.
extern "C" [[noreturn, gnu::optimize("no-tree-loop-distribute-patterns")]] void kx_runtime_init(void) {
  // The floating-point unit first: statics and main may use it.
  hw::write32(SCB_BASE + SCB_O_CPACR, hw::read32(SCB_BASE + SCB_O_CPACR) | SCB_CPACR_FPU_FULL);
  cpu::barrier();
  const uint32_t *src = __data_load__;
  for (uint32_t *dst = __data_start__; dst < __data_end__;) *dst++ = *src++;
  for (uint32_t *dst = __bss_start__; dst < __bss_end__;) *dst++ = 0;
  main();
  for (;;) cpu::stop("main returned");
}

// Fills the main stack region with 0xA5, the byte the kernel fills task
// stacks with, so that a debugger can tell how deep main and the handlers
// ever went; sets the main stack pointer again (a debugger may reset
// without loading it), then continues in C++. Nothing is on the stack yet,
// so the whole region is filled, 32 bytes a store (the linker script keeps
// the region's size a multiple of 32).
extern "C" [[gnu::naked, noreturn]] void kx_runtime_start(void) {
  __asm volatile(
      "ldr r0, =__STACK_BASE\n\t"
      "ldr r1, =__STACK_TOP\n\t"
      "ldr r2, =0xA5A5A5A5\n\t"
      "mov r3, r2\n\t"
      "mov r4, r2\n\t"
      "mov r5, r2\n\t"
      "mov r6, r2\n\t"
      "mov r7, r2\n\t"
      "mov r8, r2\n\t"
      "mov r9, r2\n"
      "1:\n\t"
      "stmia r0!, {r2-r9}\n\t"
      "cmp r0, r1\n\t"
      "blo 1b\n\t"
      "msr msp, r1\n\t"
      "b kx_runtime_init\n");
}

extern "C" [[gnu::naked, noreturn]] void ResetISR(void) { __asm volatile("b kx_runtime_start\n"); }

#endif
