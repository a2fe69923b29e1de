// The engine's accesses that do not end in its own memories: the
// peripherals and the private peripheral bus, on the machine's bus with
// their bus cycles, and the SRAM's bit-band alias. The loop watch sees each
// access. (A store to SRAM itself stays in the engine at its full speed:
// the core counts a block that may store as a change.) An access after which
// something is due (the run's end, an exception to take) asks the core to
// stop at the next block boundary.
#pragma once

#include <cstdint>

#include "sim/arm/loop_watch.h"
#include "sim/arm/target_memory.h"
#include "sim/machine/machine.h"

struct uc_struct;

namespace sim {

class EngineBus {
 public:
  // deadline: the end of the core's run, as the core sets it.
  EngineBus(Machine &machine, TargetMemory &memory, LoopWatch &loop, const Time &deadline);

  // Maps the memories and the bus regions.
  void map(uc_struct *uc);

  // An access since the last clear() asked for a boundary.
  bool boundary_wanted() const { return want_boundary_; }
  void clear() { want_boundary_ = false; }
  // The core asks for one (the cycle counter was read without its hook).
  void want_boundary() { want_boundary_ = true; }

 private:
  static std::uint64_t bus_read(uc_struct *uc, std::uint64_t offset, unsigned size, void *self);
  static void bus_write(uc_struct *uc, std::uint64_t offset, unsigned size, std::uint64_t value, void *self);
  static std::uint64_t ppb_read(uc_struct *uc, std::uint64_t offset, unsigned size, void *self);
  static void ppb_write(uc_struct *uc, std::uint64_t offset, unsigned size, std::uint64_t value, void *self);
  static std::uint64_t alias_read(uc_struct *uc, std::uint64_t offset, unsigned size, void *self);
  static void alias_write(uc_struct *uc, std::uint64_t offset, unsigned size, std::uint64_t value, void *self);
  std::uint64_t read(std::uint32_t addr, unsigned size);
  void write(std::uint32_t addr, std::uint32_t value, unsigned size);
  void alias_fault(const char *what);
  void note_due() {
    if (m_.now() >= deadline_ || m_.exceptions().can_preempt()) want_boundary_ = true;
  }

  Machine &m_;
  TargetMemory &memory_;
  LoopWatch &loop_;
  const Time &deadline_;
  bool want_boundary_ = false;
};

}  // namespace sim
