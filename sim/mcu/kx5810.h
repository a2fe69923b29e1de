// The KX5810 microcontroller: its machine (core, bus, time), ROM and
// peripheral models, wired together. Boards build on it; driver tests use it
// alone.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "regs/sysctl.h"
#include "sim/core/clock.h"
#include "seam/image.h"
#include "sim/machine/machine.h"
#include "sim/models/rom.h"
// system control and GPIO ports A-Q
#include "sim/models/gpio.h"
#include "sim/models/sysctl_kx5810.h"
// general-purpose timer 0 and UART0
#include "sim/models/timer.h"
#include "sim/models/uart.h"
// ADC0
#include "sim/models/adc.h"

namespace sim {

class Kx5810 {
 public:
  static constexpr unsigned kIrqCount = 112;
  static constexpr unsigned kVectorCount = 128;

  Kx5810();
  Kx5810(const Kx5810 &) = delete;
  Kx5810 &operator=(const Kx5810 &) = delete;

  Machine &machine() { return machine_; }
  // The ROM's routines: those of the list that this part's ROM holds.
  void install_rom(const seam::RomRoutine *list, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
      if (list[i].parts & seam::kRomKx5810) rom_.add(list[i].group_word, list[i].slot, list[i].entry, list[i].name);
  }

  // ---- peripheral models: each helper area adds its own members below ----
  // system control and GPIO ports A-Q
  static constexpr unsigned kGpioPorts = 15;  // A-H, J-N, P, Q: port index 0-14
  SysCtlKx5810 &sysctl() { return sysctl_; }
  GpioPort &gpio_index(unsigned index) { return *gpio_.at(index); }
  GpioPort &gpio(char letter);  // 'A' ... 'Q'
  // Port index of a port letter, or -1.
  static int gpio_index_of(char letter);
  // Every change of a pin a port drives: port letter, pin, level.
  void watch_pins(std::function<void(char, unsigned, bool)> f) { pin_watchers_.push_back(std::move(f)); }
  // general-purpose timer 0 and UART0
  Timer &timer0() { return timer0_; }
  Uart &uart0() { return uart0_; }
  // ADC0
  Adc &adc0() { return adc0_; }
  // Volts that outside parts put on a pin, or nothing: what an analog input
  // converts while its pin is in analog mode. Set by the board.
  std::function<std::optional<double>(char port, unsigned pin)> pin_volts;

 private:
  // SysTick's reference clock: the internal oscillator divided by 4. It
  // outlives the machine, whose SysTick holds on to it.
  Clock systick_reference_{"PIOSC/4", SYSCTL_PIOSC_HZ / 4};
  Machine machine_;
  Rom rom_;
  // system control and GPIO ports A-Q
  SysCtlKx5810 sysctl_;
  std::array<std::unique_ptr<GpioPort>, kGpioPorts> gpio_;
  std::vector<std::function<void(char, unsigned, bool)>> pin_watchers_;
  // general-purpose timer 0 and UART0
  Timer timer0_;
  Uart uart0_;
  // ADC0
  Adc adc0_;
};

}  // namespace sim
