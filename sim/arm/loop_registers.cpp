#include "sim/arm/loop_registers.h"

#include <algorithm>

#include <unicorn/unicorn.h>

#include "sim/arm/engine_registers.h"

namespace sim {

// A loop asks for the same registers pass after pass: the list of them is
// made again only when they change.
void LoopRegisters::read_core(std::uint32_t which, std::uint32_t *out) {
  if (which != which_) {
    which_ = which, count_ = 0;
    for (unsigned i = 0; i < LoopWatch::kCoreRegCount; ++i) {
      if (!(which & LoopWatch::kCoreBits[i])) continue;
      ids_[count_] = engine::kLoopCoreRegs[i];
      at_[count_++] = static_cast<std::uint8_t>(i);
    }
  }
  void *to[LoopWatch::kCoreRegCount];
  for (unsigned i = 0; i < count_; ++i) to[i] = out + at_[i];
  if (count_) uc_reg_read_batch(uc_, ids_.data(), to, static_cast<int>(count_));
}

void LoopRegisters::read_fp(std::uint32_t *out) {
  if (fp_stale_) {
    engine::read_registers(uc_, engine::kLoopFpRegs, fp_.data());
    fp_stale_ = false;
  }
  std::copy(fp_.begin(), fp_.end(), out);
}

}  // namespace sim
