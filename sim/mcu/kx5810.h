// The KX5810 microcontroller: its machine (core, bus, time), ROM and
// peripheral models, wired together. Boards build on it; driver tests use it
// alone.
#pragma once

#include "sim/core/machine.h"
#include "sim/rom/rom.h"

namespace sim {

class Kx5810 {
 public:
  static constexpr unsigned kIrqCount = 112;
  static constexpr unsigned kVectorCount = 128;

  Kx5810();
  Kx5810(const Kx5810 &) = delete;
  Kx5810 &operator=(const Kx5810 &) = delete;

  Machine &machine() { return machine_; }

  // ---- peripheral models: each helper area adds its own members below ----
  // system control and GPIO ports A-Q
  // general-purpose timer 0 and UART0
  // ADC0

 private:
  Machine machine_;
  Rom rom_;
};

}  // namespace sim
