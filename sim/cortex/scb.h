// The system control block: CPUID, the interrupt control and state register
// (PendSV and SysTick set and clear, the pending and active vectors), the
// system handler priorities and states, over the exception engine's state,
// and the configuration registers kept as written (VTOR, AIRCR, SCR, CCR,
// the fault enables, CPACR). No fault status is kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "regs/scb.h"
#include "sim/core/bus.h"
#include "sim/cortex/exception_engine.h"
#include "sim/cortex/system_control_space.h"

namespace sim {

class Scb : public Device {
 public:
  static constexpr std::uint32_t kSize = SCB_O_CPACR + 4;

  Scb(ExceptionEngine &exceptions, Report report);

  // ---- Device: the block at SCB_BASE --------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

  void reset();

 private:
  struct RegisterMap;
  std::uint32_t icsr() const;
  void write_icsr(std::uint32_t value);
  std::uint32_t handlers_active() const;

  ExceptionEngine &exceptions_;
  CoreRegisterBlock block_;

  // Registers kept as written.
  std::uint32_t vtor_ = 0, aircr_ = 0, scr_ = 0, ccr_ = 0, shcsr_ = 0, cpacr_ = 0;
};

}  // namespace sim
