// System control of the KX4420: device identification, the main oscillator,
// the PLL and the two clock configuration registers, and the peripheral
// clock gates with their ready bits. It computes the system clock from its
// registers; its peripheral clocks are the clock gate the bus asks before every
// peripheral access.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/bus.h"
#include "sim/machine/machine.h"
#include "sim/core/scheduler.h"
#include "sim/models/peripheral_clocks.h"

namespace sim {

class SysCtlKx4420 : public Device {
 public:
  static constexpr std::uint32_t kBase = 0x400FE000;
  static constexpr std::uint32_t kSize = 0x1000;
  static constexpr unsigned kGroups = PeripheralClocks::kGroups;

  explicit SysCtlKx4420(Machine &machine);

  // Wiring: the system clock changed to hz.
  std::function<void(std::uint32_t hz)> on_clock;

  // Device
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

  // The peripheral clock gates: the clock gate the bus asks.
  PeripheralClocks &clocks() { return clocks_; }
  const PeripheralClocks &clocks() const { return clocks_; }

  // State, for the board and for tests.
  std::uint32_t system_clock_hz() const { return sysclk_hz_; }
  bool mosc_running() const { return mosc_up_; }
  bool pll_locked() const { return pllstat_ & kPllLock; }

  // Test knobs.
  void set_crystal_missing(bool missing) { crystal_missing_ = missing; }  // oscillator never powers up
  void set_pll_never_locks(bool never) { pll_never_locks_ = never; }
  void set_never_ready(std::uint32_t peripheral) { clocks_.set_never_ready(peripheral); }

  void reset();

 private:
  struct RegisterMap;
  static constexpr std::uint32_t kPllLock = 0x1;

  void update();
  bool use_rcc2() const;
  unsigned source() const;  // oscillator source in RCC2's coding
  bool bypass() const;
  bool pll_powered() const;
  std::uint32_t oscillator_hz(unsigned src) const;
  std::uint32_t pll_hz() const;  // the 400 MHz output for the input and crystal code
  std::uint32_t compute_clock() const;
  void pll_check();
  void mosc_check();
  void mosc_powered_up();
  void pll_lock_done();

  Machine &machine_;
  Event mosc_event_;
  Event pll_event_;
  PeripheralClocks clocks_;

  // Registers
  std::uint32_t ris_ = 0, imc_ = 0, rcc_ = 0, rcc2_ = 0, pllstat_ = 0;

  // Derived state
  bool mosc_up_ = false;
  std::uint32_t pll_settings_ = 0;  // power, input and crystal code the PLL locks to
  std::uint32_t sysclk_hz_ = 0;
  std::string clock_problem_;  // last reported, so a state is reported once

  // Knobs
  bool crystal_missing_ = false;
  bool pll_never_locks_ = false;
};

}  // namespace sim
