// The KX4420 microcontroller: system control and GPIO ports A-F on its
// machine, built from its part table. The RGB board builds on it; driver
// tests use it alone.
#pragma once

#include "regs/memmap.h"
#include "sim/mcu/part.h"
#include "sim/models/sysctl_kx4420.h"

namespace sim {

class Kx4420 : public Part<SysCtlKx4420> {
 public:
  static constexpr unsigned kIrqCount = KX4420_IRQ_COUNT;
  static constexpr unsigned kVectorCount = KX4420_VECTOR_COUNT;
  static constexpr unsigned kGpioPorts = 6;  // A-F: port index 0-5

  Kx4420();

  // Port index of a port letter, or -1.
  static int gpio_index_of(char letter);
};

}  // namespace sim
