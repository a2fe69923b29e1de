// Floating-point context control of the core: FPCCR, FPCAR and FPDSCR,
// kept as written. Host-compiled firmware computes in the host's own
// floating point, so no context is ever stacked lazily here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "regs/fpu.h"
#include "sim/core/bus.h"
#include "sim/cortex/system_control_space.h"

namespace sim {

class Fpu : public Device {
 public:
  static constexpr std::uint32_t kSize = FPU_O_FPDSCR + 4;

  explicit Fpu(Report report);

  // ---- Device: the block at FPU_BASE ----------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

  void reset();

  // FPCCR's LSPEN: an entry leaves the floating-point state to a lazy save.
  bool lazy_preservation() const { return fpccr_ & FPU_FPCCR_LSPEN; }

 private:
  struct RegisterMap;

  CoreRegisterBlock block_;
  std::uint32_t fpccr_ = 0, fpcar_ = 0, fpdscr_ = 0;
};

}  // namespace sim
