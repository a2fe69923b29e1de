// Start-up of the test firmware on the emulated board: its vector table
// (the kernel's three handlers at 11, 14 and 15; IRQ handlers that a test
// does not define fail the test), reset and the run-time start-up.
#include <stdint.h>

#include "harness.h"
#include "kernel/task.h"
#include "regs/scb.h"
#include "seam/hw.h"

extern "C" {
int main(void);
void vPortSVCHandler(void);
void xPortPendSVHandler(void);
void xPortSysTickHandler(void);
// The linker gives these symbols an address and no storage. Declared as arrays, their names yield
// that address directly, where a plain uint32_t would invite reading the word stored there.
extern uint32_t __STACK_TOP[];
extern uint32_t __data_load__[], __data_start__[], __data_end__[], __bss_start__[], __bss_end__[];

void Unexpected_Handler(void) { kxt::fail("unexpected exception"); }
void Fault_Handler(void) { kxt::fail("fault"); }
// Each alias is weak, so a strong definition with the same unmangled name in another object
// replaces it at link time; the soak does this for interrupts 8, 10, 24 and 25. An alias must name
// a function defined in this same translation unit, which is why Unexpected_Handler stands above.
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq0_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq1_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq2_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq3_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq4_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq5_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq6_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq7_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq8_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq9_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq10_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq11_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq12_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq13_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq14_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq15_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq16_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq17_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq18_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq19_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq20_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq21_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq22_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq23_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq24_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq25_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq26_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq27_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq28_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq29_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq30_Handler(void);
[[gnu::weak, gnu::alias("Unexpected_Handler")]] void Irq31_Handler(void);

// Runs before the globals hold their values, so nothing ahead of the two loops may depend on
// initialised or zeroed data. No static constructors are run between the loops and main, so
// globals needed there must be constant-initialised.
[[noreturn]] void Reset_Init(void) {
  // The read-modify-write keeps the other access bits. This comes first because a floating-point
  // instruction with the unit still off raises a UsageFault, which ends in Fault_Handler.
  hw::write32(SCB_BASE + SCB_O_CPACR, hw::read32(SCB_BASE + SCB_O_CPACR) | SCB_CPACR_FPU_FULL);  // floating point on
  // The dsb completes the register write and the isb refetches what follows, so later instructions
  // already see the unit enabled.
  __asm volatile("dsb\n\tisb" ::: "memory");
  const uint32_t *src = __data_load__;
  // Copies whole words, so the section bounds must be word-aligned. An empty section has equal
  // start and end and copies nothing.
  for (uint32_t *dst = __data_start__; dst < __data_end__;) *dst++ = *src++;
  for (uint32_t *dst = __bss_start__; dst < __bss_end__;) *dst++ = 0;
  main();
  // Reset_Init was reached by a branch, so there is no caller to go back to; a main that returns
  // is reported as a failure.
  kxt::fail("main returned");
}

// Naked, so no compiler-made prologue touches the stack before msp is set. The branch to
// Reset_Init leaves no return address, and .ltorg places the literal for __STACK_TOP within reach
// of the ldr.
[[gnu::naked, noreturn]] void ResetISR(void) {
  __asm volatile(
      "ldr r0, =__STACK_TOP\n\t"
      "msr msp, r0\n\t"
      "b Reset_Init\n\t"
      ".ltorg\n");
}

using Handler = void (*)(void);
// Slot 0 is the initial stack pointer, hence the cast of a data address to a handler. Interrupt n
// sits at slot 16 + n, so Irq8_Handler is entry 24, and the order of the rows must not change.
// Nothing in the code refers to the table, so without the used attribute the compiler could drop
// it.
[[gnu::section(".isr_vector"), gnu::used]] const Handler g_pfnVectors[16 + 32] = {
    reinterpret_cast<Handler>(__STACK_TOP),
    ResetISR,
    Unexpected_Handler,  // NMI
    Fault_Handler,       // HardFault
    Fault_Handler,       // MemManage
    Fault_Handler,       // BusFault
    Fault_Handler,       // UsageFault
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    vPortSVCHandler,
    Unexpected_Handler,  // DebugMonitor
    nullptr,
    xPortPendSVHandler,
    xPortSysTickHandler,
    Irq0_Handler,
    Irq1_Handler,
    Irq2_Handler,
    Irq3_Handler,
    Irq4_Handler,
    Irq5_Handler,
    Irq6_Handler,
    Irq7_Handler,
    Irq8_Handler,
    Irq9_Handler,
    Irq10_Handler,
    Irq11_Handler,
    Irq12_Handler,
    Irq13_Handler,
    Irq14_Handler,
    Irq15_Handler,
    Irq16_Handler,
    Irq17_Handler,
    Irq18_Handler,
    Irq19_Handler,
    Irq20_Handler,
    Irq21_Handler,
    Irq22_Handler,
    Irq23_Handler,
    Irq24_Handler,
    Irq25_Handler,
    Irq26_Handler,
    Irq27_Handler,
    Irq28_Handler,
    Irq29_Handler,
    Irq30_Handler,
    Irq31_Handler,
};
}  // extern "C"

// Hooks of the kernel; a test that expects one to run defines its own.
extern "C" [[gnu::weak]] void vApplicationIdleHook(void) {}
extern "C" [[gnu::weak]] void vApplicationStackOverflowHook(TaskHandle_t, char *) { kxt::fail("stack overflow hook"); }
