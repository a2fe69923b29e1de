// The part of the scheduler start that is the same on every port: the
// exception priorities, the tick source and the floating-point unit, set up
// before the port enters the first task.
#pragma once

#include <stdint.h>

#include "seam/hw.h"
#include "kernel/port_contract.h"

namespace kx::port {

constexpr uint32_t SHPR3 = 0xE000ED20;
constexpr uint32_t SHPR3_PENDSV_PRI = 0x00E00000;   // PendSV at 0xE0
constexpr uint32_t SHPR3_SYSTICK_PRI = 0xE0000000;  // SysTick at 0xE0
constexpr uint32_t CPACR = 0xE000ED88;
constexpr uint32_t CPACR_CP10_CP11_FULL = 0x00F00000;
constexpr uint32_t FPCCR = 0xE000EF34;
constexpr uint32_t FPCCR_ASPEN_LSPEN = 0xC0000000;  // automatic and lazy state preservation
constexpr uint32_t SYST_CSR = 0xE000E010;
constexpr uint32_t SYST_RVR = 0xE000E014;
constexpr uint32_t SYST_CVR = 0xE000E018;

static_assert(configKERNEL_INTERRUPT_PRIORITY == 0xE0, "SHPR3 values assume 0xE0");

// PendSV and SysTick at the lowest priority, the tick running, the task
// mask down once the first task runs, full access to the FPU with lazy
// stacking.
[[gnu::always_inline]] inline void setup_exceptions() {
  hw::write32(SHPR3, hw::read32(SHPR3) | SHPR3_PENDSV_PRI);
  hw::write32(SHPR3, hw::read32(SHPR3) | SHPR3_SYSTICK_PRI);
  hw::write32(SYST_CSR, 0);
  hw::write32(SYST_CVR, 0);
  hw::write32(SYST_RVR, configSYSTICK_RELOAD);
  hw::write32(SYST_CSR, configSYSTICK_CTRL);
  kx_critical_nesting = 0;
  hw::write32(CPACR, hw::read32(CPACR) | CPACR_CP10_CP11_FULL);
  hw::write32(FPCCR, hw::read32(FPCCR) | FPCCR_ASPEN_LSPEN);
}

}  // namespace kx::port
