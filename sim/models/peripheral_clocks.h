// Run-mode clock gating of the peripherals, as both parts' system control
// has it: a bank of gate registers, one per peripheral group, each bit
// rising to its ready bit a few system clock cycles after it is set; the
// peripheral-present bank; the GPIO bus select register. It is the clock
// gate the bus asks before every peripheral access.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "regs/sysctl.h"
#include "sim/core/bus.h"
#include "sim/machine/machine.h"

namespace sim {

class PeripheralClocks : public ClockGate {
 public:
  static constexpr unsigned kGroups = SYSCTL_GROUP_COUNT;  // group registers at +0, +4, ... +0xFC of each bank
  using Banks = std::array<std::uint32_t, kGroups>;

  // A bank with the bits of some groups set (which peripherals a part has),
  // over those of another.
  struct Group {
    std::uint32_t group;  // SYSCTL_GROUP_...
    std::uint32_t bits;
  };
  static constexpr Banks banks(const Banks &base, std::initializer_list<Group> groups) {
    Banks b = base;
    for (const Group &g : groups) b[g.group / 4] = g.bits;
    return b;
  }

  // Gate ids: (group offset << 8) | bit, as in a peripheral identifier. A
  // GPIO aperture that moves with the GPIO bus select register adds one of
  // these: it answers only while the port is on that bus.
  static constexpr unsigned kApbAperture = 1u << 16;
  static constexpr unsigned kAhbAperture = 1u << 17;
  static constexpr unsigned gate_of(std::uint32_t peripheral) { return peripheral & 0xFFFF; }

  struct Config {
    std::uint32_t gate_base;    // address of the first gate register, for diagnostics
    const Banks &present;       // peripherals the part has, by group offset / 4
    const char *gpio_letters;   // GPIO port letters by gate bit
    unsigned ready_cycles;      // system clock cycles from a gate enable to the ready bit
    unsigned adc_ready_cycles;  // the same for the ADC group
  };

  PeripheralClocks(Machine &machine, const Config &config);

  // Register banks, for the owning model's read and write.
  std::uint32_t present(unsigned group) const { return config_.present[group]; }
  std::uint32_t gates(unsigned group) const { return rcgc_[group]; }
  std::uint32_t ready_bits(unsigned group) const;
  // When the ready bits of a group next change without a gate write: the
  // earliest ready time still to come, or never.
  Time ready_bits_change(unsigned group) const;
  void write_gates(unsigned group, std::uint32_t value, std::uint32_t sysclk_hz);
  std::uint32_t gpio_bus() const { return gpiohbctl_; }
  void write_gpio_bus(std::uint32_t value) {
    gpiohbctl_ = value & config_.present[SYSCTL_GROUP_GPIO / 4];
    may_close();  // an aperture the port left
  }

  bool enabled(std::uint32_t peripheral) const;
  bool ready(std::uint32_t peripheral) const;
  bool gpio_on_ahb(unsigned port) const { return (gpiohbctl_ >> port) & 1; }

  // Test knob: its ready bit never rises.
  void set_never_ready(std::uint32_t peripheral);

  // ClockGate
  bool clocked(unsigned gate) const override;
  std::string gate_name(unsigned gate) const override;

  // The gate and bus select registers to the owning model's reset values; the knob stays.
  void reset(std::uint32_t gates_reset, std::uint32_t gpio_bus_reset);

 private:
  std::string peripheral_name(unsigned group, unsigned bit) const;

  Machine &machine_;
  Config config_;

  std::uint32_t gpiohbctl_ = 0;
  Banks rcgc_{};
  std::array<std::array<Time, 32>, kGroups> ready_at_{};
  Banks never_ready_{};
};

}  // namespace sim
