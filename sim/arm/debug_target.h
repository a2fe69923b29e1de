#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
namespace sim {
struct StopReply { enum Kind { kBreakpoint, kStep, kInterrupted, kHalted } kind; };
class DebugTarget {
 public:
  virtual ~DebugTarget() = default;
  // Core registers r0-r12, sp, lr, pc, xpsr (0-16), then msp, psp, primask, basepri, faultmask, control (17-22), then s0-s31 (23-54), fpscr (55).
  virtual std::uint32_t read_register(unsigned n) = 0;
  virtual void write_register(unsigned n, std::uint32_t value) = 0;
  virtual bool read_memory(std::uint32_t addr, std::uint8_t *out, std::size_t n) = 0;   // false: not readable
  virtual bool write_memory(std::uint32_t addr, const std::uint8_t *in, std::size_t n) = 0;
  virtual void set_breakpoint(std::uint32_t addr, bool on) = 0;
  virtual StopReply step() = 0;                                   // one instruction
  virtual StopReply resume(const std::function<bool()> &stop_requested) = 0;  // until a breakpoint, a halt, or stop_requested() (polled between blocks)
  virtual std::uint32_t symbol(const char *name) = 0;            // address of an ELF symbol, 0 if none
};
}
