// The KX4420 microcontroller: its machine (core, bus, time), ROM, system
// control and GPIO ports A-F, wired together. The RGB board builds on it;
// driver tests use it alone.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "regs/sysctl.h"
#include "sim/core/clock.h"
#include "seam/image.h"
#include "sim/machine/machine.h"
#include "sim/models/gpio.h"
#include "sim/models/sysctl_kx4420.h"
#include "sim/models/rom.h"

namespace sim {

class Kx4420 {
 public:
  static constexpr unsigned kIrqCount = 139;
  static constexpr unsigned kVectorCount = 155;
  static constexpr unsigned kGpioPorts = 6;  // A-F: port index 0-5

  Kx4420();
  Kx4420(const Kx4420 &) = delete;
  Kx4420 &operator=(const Kx4420 &) = delete;

  Machine &machine() { return machine_; }
  // The ROM's routines: those of the list that this part's ROM holds.
  void install_rom(const seam::RomRoutine *list, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
      if (list[i].parts & seam::kRomKx4420) rom_.add(list[i].group_word, list[i].slot, list[i].entry, list[i].name);
  }
  SysCtlKx4420 &sysctl() { return sysctl_; }
  GpioPort &gpio_index(unsigned index) { return *gpio_.at(index); }
  GpioPort &gpio(char letter);  // 'A' ... 'F'
  // Port index of a port letter, or -1.
  static int gpio_index_of(char letter);
  // Every change of a pin a port drives: port letter, pin, level.
  void watch_pins(std::function<void(char, unsigned, bool)> f) { pin_watchers_.push_back(std::move(f)); }

 private:
  // SysTick's reference clock: the internal oscillator divided by 4. It
  // outlives the machine, whose SysTick holds on to it.
  Clock systick_reference_{"PIOSC/4", SYSCTL_PIOSC_HZ / 4};
  Machine machine_;
  Rom rom_;
  SysCtlKx4420 sysctl_;
  std::array<std::unique_ptr<GpioPort>, kGpioPorts> gpio_;
  std::vector<std::function<void(char, unsigned, bool)>> pin_watchers_;
};

}  // namespace sim
