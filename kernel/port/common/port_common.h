// The part of the scheduler start that is the same on every port: the
// exception priorities, the tick source and the floating-point unit, set up
// before the port enters the first task.
#pragma once

#include <stdint.h>

#include "kernel/port_contract.h"
#include "regs/fpu.h"
#include "regs/scb.h"
#include "regs/systick.h"
#include "seam/hw.h"

namespace kx::port {

// PendSV and SysTick at the kernel's priority, the least urgent.
constexpr uint32_t SHPR3_PENDSV_PRI = configKERNEL_INTERRUPT_PRIORITY << SCB_SHPR3_PENDSV_S;
constexpr uint32_t SHPR3_SYSTICK_PRI = configKERNEL_INTERRUPT_PRIORITY << SCB_SHPR3_SYSTICK_S;
// The tick: SysTick from the processor clock, interrupting at every wrap.
constexpr uint32_t SYSTICK_CTRL_TICK = SYSTICK_CTRL_CLKSOURCE | SYSTICK_CTRL_TICKINT | SYSTICK_CTRL_ENABLE;

// PendSV and SysTick at the lowest priority, the tick running, the task
// mask down once the first task runs, full access to the FPU with lazy
// stacking.
[[gnu::always_inline]] inline void setup_exceptions() {
  hw::write32(SCB_BASE + SCB_O_SHPR3, hw::read32(SCB_BASE + SCB_O_SHPR3) | SHPR3_PENDSV_PRI);
  hw::write32(SCB_BASE + SCB_O_SHPR3, hw::read32(SCB_BASE + SCB_O_SHPR3) | SHPR3_SYSTICK_PRI);
  hw::write32(SYSTICK_BASE + SYSTICK_O_CTRL, 0);
  hw::write32(SYSTICK_BASE + SYSTICK_O_VAL, 0);
  hw::write32(SYSTICK_BASE + SYSTICK_O_LOAD, configSYSTICK_RELOAD);
  hw::write32(SYSTICK_BASE + SYSTICK_O_CTRL, SYSTICK_CTRL_TICK);
  kx_critical_nesting = 0;
  hw::write32(SCB_BASE + SCB_O_CPACR, hw::read32(SCB_BASE + SCB_O_CPACR) | SCB_CPACR_FPU_FULL);
  hw::write32(FPU_BASE + FPU_O_FPCCR, hw::read32(FPU_BASE + FPU_O_FPCCR) | FPU_FPCCR_ASPEN | FPU_FPCCR_LSPEN);
}

}  // namespace kx::port
