// Floating-point context control of the core: FPCCR, FPCAR and FPDSCR,
// kept as written. Host-compiled firmware computes in the host's own
// floating point, so no context is ever stacked lazily here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "regs/fpu.h"
#include "sim/core/bus.h"

namespace sim {

class Fpu : public Device {
 public:
  static constexpr std::uint32_t kSize = FPU_O_FPDSCR + 4;

  explicit Fpu(std::function<void(const std::string &)> report);

  // ---- Device: the block at FPU_BASE ----------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

  void reset();

 private:
  struct RegisterMap;

  std::function<void(const std::string &)> report_;
  std::uint32_t fpccr_ = 0, fpcar_ = 0, fpdscr_ = 0;
};

}  // namespace sim
