/*
 * Routes an exception number to the register that controls it: faults and SysTick have enable bits
 * in their own control registers, while numbers from INT_IRQ0 up index the NVIC. A single enabled
 * interrupt still depends on the global mask, which the two master calls switch through the CPU
 * helpers.
 */
#include "driverlib/interrupt.h"

#include "driverlib/cpu.h"
#include "regs/memmap.h"
#include "regs/nvic.h"
#include "regs/scb.h"
#include "regs/systick.h"
#include "seam/hw.h"

// Set-enable registers of peripheral interrupts 0-31, 32-63, ... 128-159.
extern "C" const uint32_t g_pui32EnRegs[] = {NVIC_BASE + NVIC_O_ISER, NVIC_BASE + NVIC_O_ISER + 4,
                                             NVIC_BASE + NVIC_O_ISER + 8, NVIC_BASE + NVIC_O_ISER + 12,
                                             NVIC_BASE + NVIC_O_ISER + 16};

// Numbers below INT_IRQ0 other than the four named ones are ignored. The table's five words limit
// peripheral interrupts to 160: offset 37 gives word 37 >> 5 = 1, bit 37 & 31 = 5.
extern "C" void IntEnable(uint32_t ui32Interrupt) {
  if (ui32Interrupt == FAULT_MPU) {
    hw::write32(SCB_BASE + SCB_O_SHCSR, hw::read32(SCB_BASE + SCB_O_SHCSR) | SCB_SHCSR_MEMFAULTENA);
  } else if (ui32Interrupt == FAULT_BUS) {
    hw::write32(SCB_BASE + SCB_O_SHCSR, hw::read32(SCB_BASE + SCB_O_SHCSR) | SCB_SHCSR_BUSFAULTENA);
  } else if (ui32Interrupt == FAULT_USAGE) {
    hw::write32(SCB_BASE + SCB_O_SHCSR, hw::read32(SCB_BASE + SCB_O_SHCSR) | SCB_SHCSR_USGFAULTENA);
  } else if (ui32Interrupt == FAULT_SYSTICK) {
    hw::write32(SYSTICK_BASE + SYSTICK_O_CTRL, hw::read32(SYSTICK_BASE + SYSTICK_O_CTRL) | SYSTICK_CTRL_TICKINT);
  } else if (ui32Interrupt >= INT_IRQ0) {
    // Zero bits of a set-enable register change nothing: no read needed.
    hw::write32(g_pui32EnRegs[(ui32Interrupt - INT_IRQ0) >> 5], 1u << ((ui32Interrupt - INT_IRQ0) & 31));
  }
}

extern "C" bool IntMasterEnable(void) { return CPUcpsie() != 0; }

extern "C" bool IntMasterDisable(void) { return CPUcpsid() != 0; }

extern "C" void IntPrioritySet(uint32_t ui32Interrupt, uint8_t ui8Priority) {
  if (ui32Interrupt >= INT_IRQ0) {
    // Each interrupt has its own priority byte, so a byte store leaves the neighbours alone
    // without a read.
    hw::write8(NVIC_BASE + NVIC_O_IPR + (ui32Interrupt - INT_IRQ0), ui8Priority);
  } else if (ui32Interrupt >= EXC_MEMMANAGE) {
    // SHPR1 holds the byte of the first exception with a settable priority.
    hw::write8(SCB_BASE + SCB_O_SHPR1 + (ui32Interrupt - EXC_MEMMANAGE), ui8Priority);
  }
}
