// A debugger's access to the arm core: its registers by gdb's numbers,
// its memory as a debugger sees it (device registers without their side
// effects), breakpoints, and the run control of a debug session.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "sim/arm/arm_core.h"
#include "sim/arm/debug_target.h"

namespace sim {

class ArmDebug : public DebugTarget {
 public:
  explicit ArmDebug(ArmCore &core);
  ~ArmDebug() override;
  ArmDebug(const ArmDebug &) = delete;
  ArmDebug &operator=(const ArmDebug &) = delete;

  std::uint32_t read_register(unsigned n) override;
  void write_register(unsigned n, std::uint32_t value) override;
  bool read_memory(std::uint32_t addr, std::uint8_t *out, std::size_t n) override;
  bool write_memory(std::uint32_t addr, const std::uint8_t *in, std::size_t n) override;
  void set_breakpoint(std::uint32_t addr, bool on) override;
  StopReply step() override;
  StopReply resume(const std::function<bool()> &stop_requested) override;
  void end_at(Time t) override { end_ = t; }
  std::uint32_t symbol(const char *name) override { return core_.image().symbol(name); }

 private:
  bool step_to_breakpoint();

  ArmCore &core_;
  std::set<std::uint32_t> breakpoints_;
  Time end_ = kNever;  // the run's end (end_at)
};

}  // namespace sim
