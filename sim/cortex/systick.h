// The core's SysTick timer: a 24-bit counter that counts down at the
// processor clock or at its reference clock and wraps every reload + 1
// cycles, setting COUNTFLAG (cleared by a read of CTRL) and, with TICKINT,
// pending the SysTick exception. The count is computed from virtual time;
// the only event is the wrap. It re-times itself when the clock it counts
// changes frequency.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "regs/systick.h"
#include "sim/core/bus.h"
#include "sim/core/clock.h"
#include "sim/core/scheduler.h"
#include "sim/cortex/system_control_space.h"

namespace sim {

class SysTick : public Device {
 public:
  static constexpr std::uint32_t kSize = SYSTICK_O_CALIB + 4;

  // processor_hz: the processor clock now.
  SysTick(Scheduler &scheduler, std::function<std::uint32_t()> processor_hz, Report report);

  // ---- wiring (set by the machine and the part) ----------------------------------
  // A wrap with the interrupt enabled: pends the SysTick exception.
  std::function<void()> interrupt;
  // The clock counted without CLKSOURCE; it must outlive the timer. Until
  // one is given, enabling the counter on it is refused and reported.
  void set_reference_clock(const Clock &clock);
  // The processor clock changed frequency.
  void processor_clock_changed();

  // ---- Device: the block at SYSTICK_BASE -------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  std::uint32_t peek(std::uint32_t offset) override;  // COUNTFLAG stays set
  // The current value moves with the time; a read of CTRL clears COUNTFLAG.
  Time steady_until(std::uint32_t offset) const override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

  void reset();

 private:
  struct RegisterMap;
  std::uint32_t hz() const;  // of the clock counted now
  std::uint32_t value() const;
  void arm();
  void retime();
  void wrap();

  Scheduler &scheduler_;
  std::function<std::uint32_t()> processor_hz_;
  CoreRegisterBlock block_;
  const Clock *reference_ = nullptr;

  std::uint32_t ctrl_ = 0, load_ = 0;
  Time zero_ = 0;  // running: when the counter last reached (or will reach) 0; stopped: the value held
  bool countflag_ = false;
  Event wrap_event_;
};

}  // namespace sim
