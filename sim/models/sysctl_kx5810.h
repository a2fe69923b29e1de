// System control of the KX5810: device identification, the main oscillator,
// the PLL, the run-mode clock and memory timing, and the peripheral clock
// gates with their ready bits. It computes the system clock from its
// registers, and is the clock gate the bus asks before every peripheral access.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/bus.h"
#include "sim/core/machine.h"
#include "sim/core/scheduler.h"

namespace sim {

class SysCtlKx5810 : public Device, public ClockGate {
 public:
  static constexpr std::uint32_t kBase = 0x400FE000;
  static constexpr std::uint32_t kSize = 0x1000;
  static constexpr unsigned kGroups = 64;  // group registers at +0, +4, ... +0xFC of each bank

  // Gate ids: (group offset << 8) | bit, as in a peripheral identifier. A
  // GPIO aperture that moves with the GPIO bus select register adds one of
  // these: it answers only while the port is on that bus.
  static constexpr unsigned kApbAperture = 1u << 16;
  static constexpr unsigned kAhbAperture = 1u << 17;
  static constexpr unsigned gate_of(std::uint32_t peripheral) { return peripheral & 0xFFFF; }

  explicit SysCtlKx5810(Machine &machine);

  // Wiring: the system clock changed to hz.
  std::function<void(std::uint32_t hz)> on_clock;

  // Device
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

  // ClockGate
  bool clocked(unsigned gate) const override;
  std::string gate_name(unsigned gate) const override;

  // State, for the board and for tests.
  std::uint32_t system_clock_hz() const { return sysclk_hz_; }
  bool mosc_running() const { return mosc_up_; }
  bool pll_locked() const { return pllstat_ & kPllLock; }
  bool enabled(std::uint32_t peripheral) const;
  bool ready(std::uint32_t peripheral) const;
  bool gpio_on_ahb(unsigned port) const { return (gpiohbctl_ >> port) & 1; }
  std::uint32_t memory_timing() const { return memtim_applied_; }

  // Test knobs.
  void set_crystal_hz(std::uint32_t hz) { crystal_hz_ = hz; }
  void set_crystal_missing(bool missing) { crystal_missing_ = missing; }  // oscillator never powers up
  void set_pll_never_locks(bool never) { pll_never_locks_ = never; }
  void set_never_ready(std::uint32_t peripheral);                         // its ready bit never rises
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
  void enable_changed(unsigned group, std::uint32_t before, std::uint32_t after);
  std::string peripheral_name(unsigned group, unsigned bit) const;
  void mosc_powered_up();
  void pll_lock_done();

  Machine &machine_;
  Event mosc_event_;
  Event pll_event_;

  // Registers
  std::uint32_t ris_ = 0;
  std::uint32_t gpiohbctl_ = 0;
  std::uint32_t moscctl_ = 0;
  std::uint32_t rsclkcfg_ = 0;
  std::uint32_t memtim0_ = 0;
  std::uint32_t pllfreq0_ = 0;
  std::uint32_t pllfreq1_ = 0;
  std::uint32_t pllstat_ = 0;
  std::array<std::uint32_t, kGroups> rcgc_{};

  // Derived state
  bool mosc_up_ = false;
  std::uint32_t pll_freq0_latched_ = 0, pll_freq1_latched_ = 0;  // settings the PLL runs with
  std::uint32_t memtim_applied_ = 0;
  std::uint32_t sysclk_hz_ = 0;
  std::array<std::array<Time, 32>, kGroups> ready_at_{};
  std::array<std::uint32_t, kGroups> never_ready_{};
  std::string clock_problem_;  // last reported, so a state is reported once

  // Board and knobs
  std::uint32_t crystal_hz_;
  bool crystal_missing_ = false;
  bool pll_never_locks_ = false;
  bool identity_kx4420_ = false;
};

}  // namespace sim
