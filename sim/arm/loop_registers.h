// The engine's registers as the loop watch reads them: the core ones at
// every look, the floating-point ones only when a floating-point
// instruction (or an exception return, or a debugger) may have changed
// them since they were last read.
#pragma once

#include <array>
#include <cstdint>

#include "sim/arm/loop_watch.h"

struct uc_struct;

namespace sim {

class LoopRegisters : public LoopWatch::Registers {
 public:
  void attach(uc_struct *uc) { uc_ = uc; }
  void read_core(std::uint32_t which, std::uint32_t *out) override;
  void read_fp(std::uint32_t *out) override;
  // The floating-point registers may have changed.
  void fp_changed() { fp_stale_ = true; }

 private:
  uc_struct *uc_ = nullptr;
  // The engine's numbers of the registers of which_, and their places.
  std::uint32_t which_ = ~0u;
  unsigned count_ = 0;
  std::array<int, LoopWatch::kCoreRegCount> ids_{};
  std::array<std::uint8_t, LoopWatch::kCoreRegCount> at_{};
  bool fp_stale_ = true;
  std::array<std::uint32_t, LoopWatch::kRegCount - LoopWatch::kCoreRegCount> fp_{};
};

}  // namespace sim
