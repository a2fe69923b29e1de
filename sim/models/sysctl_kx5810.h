// System control of the KX5810: device identification, the main oscillator,
// the PLL, the run-mode clock and memory timing, and the peripheral clock
// gates with their ready bits. It computes the system clock from its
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

class SysCtlKx5810 : public Device {
 public:
  static constexpr std::uint32_t kBase = 0x400FE000;
  static constexpr std::uint32_t kSize = 0x1000;
  static constexpr unsigned kGroups = PeripheralClocks::kGroups;

  explicit SysCtlKx5810(Machine &machine);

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
  std::uint32_t memory_timing() const { return memtim_applied_; }

  // Test knobs.
  void set_crystal_hz(std::uint32_t hz) { crystal_hz_ = hz; }
  void set_crystal_missing(bool missing) { crystal_missing_ = missing; }  // oscillator never powers up
  void set_pll_never_locks(bool never) { pll_never_locks_ = never; }
  void set_never_ready(std::uint32_t peripheral) { clocks_.set_never_ready(peripheral); }
  void set_identity_kx4420(bool on) { identity_kx4420_ = on; }            // DID0 reads as a KX4420

  void reset();

 private:
  static constexpr std::uint32_t kPllLock = 0x1;

  void update();
  bool mosc_requested() const;
  std::uint32_t oscillator_hz(unsigned source) const;
  std::uint32_t pll_input_hz() const;
  std::uint32_t compute_clock() const;
  void pll_restart();
  void mosc_powered_up();
  void pll_lock_done();

  Machine &machine_;
  Event mosc_event_;
  Event pll_event_;
  PeripheralClocks clocks_;

  // Registers
  std::uint32_t ris_ = 0;
  std::uint32_t moscctl_ = 0;
  std::uint32_t rsclkcfg_ = 0;
  std::uint32_t memtim0_ = 0;
  std::uint32_t pllfreq0_ = 0;
  std::uint32_t pllfreq1_ = 0;
  std::uint32_t pllstat_ = 0;

  // Derived state
  bool mosc_up_ = false;
  std::uint32_t pll_freq0_latched_ = 0, pll_freq1_latched_ = 0;  // settings the PLL runs with
  std::uint32_t memtim_applied_ = 0;
  std::uint32_t sysclk_hz_ = 0;
  std::string clock_problem_;  // last reported, so a state is reported once

  // Board and knobs
  std::uint32_t crystal_hz_;
  bool crystal_missing_ = false;
  bool pll_never_locks_ = false;
  bool identity_kx4420_ = false;
};

}  // namespace sim
