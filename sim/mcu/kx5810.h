// The KX5810 microcontroller: system control, GPIO ports A-Q, timer 0,
// UART0 and ADC0 on its machine, built from its part table. Boards build on
// it; driver tests use it alone.
#pragma once

#include "regs/memmap.h"
#include "sim/mcu/part.h"
#include "sim/models/sysctl_kx5810.h"

namespace sim {

class Kx5810 : public Part<SysCtlKx5810> {
 public:
  static constexpr unsigned kIrqCount = KX5810_IRQ_COUNT;
  static constexpr unsigned kVectorCount = KX5810_VECTOR_COUNT;
  static constexpr unsigned kGpioPorts = 15;  // A-H, J-N, P, Q: port index 0-14

  Kx5810();

  // Port index of a port letter, or -1.
  static int gpio_index_of(char letter);

  Timer &timer0() { return timer(0); }
  Uart &uart0() { return uart(0); }
  Adc &adc0() { return adc(0); }
};

}  // namespace sim
