#include "driverlib/interrupt.h"

#include "driverlib/cpu.h"
#include "seam/hw.h"
#include "regs/nvic.h"

// Set-enable registers of peripheral interrupts 0-31, 32-63, ... 128-159.
extern "C" const uint32_t g_pui32EnRegs[] = {nvic::EN0, nvic::EN0 + 4, nvic::EN0 + 8, nvic::EN0 + 12,
                                             nvic::EN0 + 16};

extern "C" void IntEnable(uint32_t ui32Interrupt) {
  if (ui32Interrupt == FAULT_MPU) {
    hw::write32(nvic::SYS_HND_CTRL, hw::read32(nvic::SYS_HND_CTRL) | nvic::SYS_HND_CTRL_MEM);
  } else if (ui32Interrupt == FAULT_BUS) {
    hw::write32(nvic::SYS_HND_CTRL, hw::read32(nvic::SYS_HND_CTRL) | nvic::SYS_HND_CTRL_BUS);
  } else if (ui32Interrupt == FAULT_USAGE) {
    hw::write32(nvic::SYS_HND_CTRL, hw::read32(nvic::SYS_HND_CTRL) | nvic::SYS_HND_CTRL_USAGE);
  } else if (ui32Interrupt == FAULT_SYSTICK) {
    hw::write32(nvic::SYSTICK_CTRL, hw::read32(nvic::SYSTICK_CTRL) | nvic::SYSTICK_CTRL_INTEN);
  } else if (ui32Interrupt >= 16) {
    // Zero bits of a set-enable register change nothing: no read needed.
    hw::write32(g_pui32EnRegs[(ui32Interrupt - 16) >> 5], 1u << ((ui32Interrupt - 16) & 31));
  }
}

extern "C" bool IntMasterEnable(void) { return CPUcpsie() != 0; }

extern "C" bool IntMasterDisable(void) { return CPUcpsid() != 0; }

extern "C" void IntPrioritySet(uint32_t ui32Interrupt, uint8_t ui8Priority) {
  if (ui32Interrupt >= 16) {
    hw::write8(nvic::PRI0 + (ui32Interrupt - 16), ui8Priority);
  } else if (ui32Interrupt >= 4) {
    hw::write8(nvic::SYS_PRI1 + (ui32Interrupt - 4), ui8Priority);
  }
}
