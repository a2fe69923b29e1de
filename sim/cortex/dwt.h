// The core's cycle counter: DWT_CTRL and DWT_CYCCNT, and DEMCR, whose
// TRCENA gates them. The count is computed from virtual time at the
// processor clock, re-based when that clock changes frequency (the time
// before at the old one), plus what
// the processor reports in flight: the arm core charges a block's cycles at
// its end, so a read inside a block adds the cycles of the instructions
// before the reading one. Choices: the count runs on while the processor
// sleeps (its clock is not gated); the unit's other registers (comparators,
// the profiling counters) are not modelled. The host core has nothing in
// flight: its count is virtual time, bus accesses included.
#pragma once

#include <cstdint>
#include <functional>

#include "regs/dwt.h"
#include "sim/core/bus.h"
#include "sim/core/scheduler.h"
#include "sim/cortex/system_control_space.h"

namespace sim {

class Dwt : public Device {
 public:
  static constexpr std::uint32_t kSize = DWT_O_CYCCNT + 4;

  // processor_hz: the processor clock now.
  Dwt(Scheduler &scheduler, std::function<std::uint32_t()> processor_hz, Report report);

  // Processor cycles that have run but are not yet in virtual time (set by
  // the processor; none: 0).
  std::function<std::int64_t()> in_flight;
  // The processor clock changed frequency.
  void processor_clock_changed();
  // DEMCR, in the debug registers of the system control space.
  Device &demcr() { return demcr_register_; }

  // ---- Device: the block at DWT_BASE ------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  Time steady_until(std::uint32_t offset) const override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

  void reset();

 private:
  struct RegisterMap;
  bool counting() const { return (demcr_ & DEMCR_TRCENA) && (ctrl_ & DWT_CTRL_CYCCNTENA); }
  std::int64_t flight() const { return in_flight ? in_flight() : 0; }
  std::uint32_t count() const;
  void rebase(std::uint32_t count);

  Scheduler &scheduler_;
  std::function<std::uint32_t()> processor_hz_;
  CoreRegisterBlock block_;
  LoneCoreRegister demcr_register_;
  std::uint32_t ctrl_ = 0, demcr_ = 0;
  std::uint32_t base_count_ = 0;  // the count at since_ (stopped: the count held)
  Time since_ = 0;
  std::uint32_t hz_ = 1;          // the processor clock since since_
  std::int64_t base_flight_ = 0;  // what was in flight at since_
};

}  // namespace sim
