#include "sim/arm/loop_registers.h"

#include <algorithm>

#include "sim/arm/engine_registers.h"

namespace sim {

void LoopRegisters::read_core(std::uint32_t *out) { engine::read_registers(uc_, engine::kLoopCoreRegs, out); }

void LoopRegisters::read_fp(std::uint32_t *out) {
  if (fp_stale_) {
    engine::read_registers(uc_, engine::kLoopFpRegs, fp_.data());
    fp_stale_ = false;
  }
  std::copy(fp_.begin(), fp_.end(), out);
}

}  // namespace sim
