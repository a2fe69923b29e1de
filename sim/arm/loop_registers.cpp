#include "sim/arm/loop_registers.h"

#include <algorithm>

#include <unicorn/unicorn.h>

#include "sim/arm/engine_registers.h"

namespace sim {

void LoopRegisters::read_core(std::uint32_t which, std::uint32_t *out) {
  int ids[LoopWatch::kCoreRegCount];
  void *to[LoopWatch::kCoreRegCount];
  int n = 0;
  for (unsigned i = 0; i < LoopWatch::kCoreRegCount; ++i) {
    if (!(which & engine::kLoopCoreBits[i])) continue;
    ids[n] = engine::kLoopCoreRegs[i];
    to[n++] = out + i;
  }
  if (n) uc_reg_read_batch(uc_, ids, to, n);
}

void LoopRegisters::read_fp(std::uint32_t *out) {
  if (fp_stale_) {
    engine::read_registers(uc_, engine::kLoopFpRegs, fp_.data());
    fp_stale_ = false;
  }
  std::copy(fp_.begin(), fp_.end(), out);
}

}  // namespace sim
