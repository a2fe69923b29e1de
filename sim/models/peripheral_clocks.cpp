/*
 * Tracks which peripheral clock gates are on and from what time each gated peripheral counts as
 * ready. A gate write stores the bits of a group and stamps a ready time on those that rise;
 * readiness is then worked out on demand by comparing that stamp with the machine's time, so no
 * event is scheduled. The clock gate check builds on this and adds the bus choice for GPIO ports.
 */
#include "sim/models/peripheral_clocks.h"

#include <algorithm>
#include <cstring>

#include "sim/core/hex.h"

namespace sim {

namespace {

// Index of a peripheral's group in the banks, and its bit.
constexpr unsigned group_of(std::uint32_t peripheral) { return sysctl_periph_group(peripheral) / 4; }
constexpr unsigned bit_of(std::uint32_t peripheral) { return sysctl_periph_bit(peripheral); }

}  // namespace

PeripheralClocks::PeripheralClocks(Machine &machine, const Config &config) : machine_(machine), config_(config) {}

bool PeripheralClocks::enabled(std::uint32_t peripheral) const {
  const unsigned group = group_of(peripheral), bit = bit_of(peripheral);
  return group < kGroups && ((rcgc_[group] >> bit) & 1);
}

// The enabled() test must come first: it refuses a group beyond the banks before the arrays are
// indexed.
bool PeripheralClocks::ready(std::uint32_t peripheral) const {
  const unsigned group = group_of(peripheral), bit = bit_of(peripheral);
  return enabled(peripheral) && !((never_ready_[group] >> bit) & 1) && machine_.now() >= ready_at_[group][bit];
}

// Lasts across reset(), which leaves these bits alone.
void PeripheralClocks::set_never_ready(std::uint32_t peripheral) {
  const unsigned group = group_of(peripheral);
  if (group < kGroups) never_ready_[group] |= 1u << bit_of(peripheral);
  may_close();
}

std::uint32_t PeripheralClocks::ready_bits(unsigned group) const {
  std::uint32_t v = 0;
  for (unsigned bit = 0; bit < 32; ++bit)
    if (ready(sysctl_periph(group * 4, bit))) v |= 1u << bit;
  return v;
}

// Earliest time at which a bit of ready_bits() turns on by itself, or kNever if none is waiting.
// Strictly later than now, since ready() already holds at the stamped time itself.
Time PeripheralClocks::ready_bits_change(unsigned group) const {
  Time first = kNever;
  const std::uint32_t waiting = rcgc_[group] & ~never_ready_[group];
  for (unsigned bit = 0; bit < 32; ++bit)
    if (((waiting >> bit) & 1) && ready_at_[group][bit] > machine_.now())
      first = std::min(first, ready_at_[group][bit]);
  return first;
}

// A gate that rises starts its ready delay; bits of absent peripherals are
// reported and do not take the write.
void PeripheralClocks::write_gates(unsigned group, std::uint32_t value, std::uint32_t sysclk_hz) {
  const std::uint32_t present = config_.present[group];
  if (value & ~present)
    machine_.report("clock gate enable of a peripheral the part does not have: " + hex(value & ~present) + " at " +
                    hex(config_.gate_base + group * 4));
  // Needs the old gates, so it comes before the store. With gates 0b0011 and a write of 0b0110,
  // all present, only bit 2 rises; bit 1 keeps its earlier ready time and bit 0 goes off.
  const std::uint32_t rising = value & present & ~rcgc_[group];
  if (rcgc_[group] & ~value) may_close();
  rcgc_[group] = value & present;
  const unsigned cycles = group * 4 == SYSCTL_GROUP_ADC ? config_.adc_ready_cycles : config_.ready_cycles;
  for (unsigned bit = 0; bit < 32; ++bit)
    if ((rising >> bit) & 1) ready_at_[group][bit] = machine_.now() + cycles_to_time(cycles, sysclk_hz);
}

std::string PeripheralClocks::peripheral_name(unsigned group, unsigned bit) const {
  switch (group * 4) {
    case SYSCTL_GROUP_TIMER: return "timer " + std::to_string(bit);
    case SYSCTL_GROUP_GPIO:
      // With letters "ABC", bit 2 is port C and bit 3 falls back to its index.
      return bit < std::strlen(config_.gpio_letters) ? std::string("GPIO port ") + config_.gpio_letters[bit]
                                                     : "GPIO port index " + std::to_string(bit);
    case SYSCTL_GROUP_UART: return "UART" + std::to_string(bit);
    case SYSCTL_GROUP_ADC: return "ADC" + std::to_string(bit);
    default: return "peripheral " + hex(sysctl_periph(group * 4, bit));
  }
}

// ---- clock gate ---------------------------------------------------------------

bool PeripheralClocks::clocked(unsigned gate) const {
  // The gate may carry an aperture flag besides the peripheral; without one, readiness alone
  // decides.
  const std::uint32_t id = gate_of(gate);
  if (!ready(id)) return false;
  const unsigned port = bit_of(id);
  if ((gate & kApbAperture) && gpio_on_ahb(port)) return false;
  if ((gate & kAhbAperture) && !gpio_on_ahb(port)) return false;
  return true;
}

// Tests in the order of clocked(), so the text gives the first reason for a refusal. The bus texts
// rely on clocked() having refused, as the bus select is not looked at again.
std::string PeripheralClocks::gate_name(unsigned gate) const {
  const unsigned group = group_of(gate), bit = bit_of(gate);
  const std::string name = peripheral_name(group, bit);
  const std::string reg = hex(config_.gate_base + group * 4) + " bit " + std::to_string(bit);
  if (!enabled(gate_of(gate))) return name + ": clock gate " + reg + " is off";
  if (!ready(gate_of(gate))) return name + ": clock gate " + reg + " is on but the peripheral is not ready yet";
  if (gate & kApbAperture) return name + " is on the fast bus (GPIO bus select bit " + std::to_string(bit) + " set)";
  if (gate & kAhbAperture)
    return name + " is on the peripheral bus (GPIO bus select bit " + std::to_string(bit) + " clear)";
  return name;
}

// ---- reset ------------------------------------------------------------------

void PeripheralClocks::reset(std::uint32_t gates_reset, std::uint32_t gpio_bus_reset) {
  gpiohbctl_ = gpio_bus_reset;
  rcgc_.fill(gates_reset);
  // Time 0 makes gates that reset turns on ready at once, without a delay.
  for (auto &g : ready_at_) g.fill(0);
  may_close();
}

}  // namespace sim
