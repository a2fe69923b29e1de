// What a debugger needs of a core that runs the exact image: registers,
// memory, breakpoints and run control. Virtual time moves only while the
// target runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "sim/core/time.h"

namespace sim {

struct StopReply {
  // kEnded: virtual time reached the run's end (see end_at).
  enum Kind { kBreakpoint, kStep, kInterrupted, kHalted, kEnded } kind;
};

class DebugTarget {
 public:
  virtual ~DebugTarget() = default;
  // Core registers r0-r12, sp, lr, pc, xpsr (0-16), then msp, psp, primask,
  // basepri, faultmask, control (17-22), then s0-s31 (23-54), fpscr (55).
  virtual std::uint32_t read_register(unsigned n) = 0;
  virtual void write_register(unsigned n, std::uint32_t value) = 0;
  virtual bool read_memory(std::uint32_t addr, std::uint8_t *out, std::size_t n) = 0;  // false: not readable
  virtual bool write_memory(std::uint32_t addr, const std::uint8_t *in, std::size_t n) = 0;
  virtual void set_breakpoint(std::uint32_t addr, bool on) = 0;
  // One instruction, as a debug step on the chip: an exception takeable at
  // its boundary is entered and the step ends on its handler's first
  // instruction. Virtual time moves only by what was done.
  virtual StopReply step() = 0;
  // Runs until a breakpoint, a halt, or stop_requested() turns true (polled
  // between blocks). A breakpoint where the target stands does not stop it.
  virtual StopReply resume(const std::function<bool()> &stop_requested) = 0;
  // The run ends at t: a resume stops there, a step from there does not
  // run, and both say kEnded. kNever (the default): no end.
  virtual void end_at(Time t) = 0;
  // Address of an ELF symbol, 0 if none (for the kernel's descriptor).
  virtual std::uint32_t symbol(const char *name) = 0;
};

}  // namespace sim
