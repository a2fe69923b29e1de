#include "sim/models/gpio.h"

#include "sim/core/hex.h"

namespace sim {

namespace {

// ---- hardware facts -------------------------------------------------------

constexpr std::uint32_t kLockKey = 0x4C4F434B;  // "LOCK" opens the commit register
constexpr std::uint32_t kDataWindowEnd = 0x400;
// A digital input that nothing drives and no pull holds reads low: a choice.
constexpr bool kFloatingLevel = false;

// ---- register map ---------------------------------------------------------

enum class Access { RW, RO, W1C };
enum Reg {
  DIR, IS, IBE, IEV, IM, RIS, MIS, ICR, AFSEL, DR2R, DR4R, DR8R, ODR, PUR, PDR, SLR, DEN, LOCK, CR, AMSEL, PCTL, SI,
  DR12R, WAKEPEN, WAKELVL, WAKESTAT, PC, kRegCount
};
struct RegDef {
  std::uint32_t offset;
  const char *name;
  std::uint32_t reset;
  Access access;
  std::uint32_t bits;  // implemented bits
  bool kx5810_only;
};
constexpr RegDef kRegs[kRegCount] = {
    {0x400, "DIR", 0, Access::RW, 0xFF, false},
    {0x404, "IS", 0, Access::RW, 0xFF, false},
    {0x408, "IBE", 0, Access::RW, 0xFF, false},
    {0x40C, "IEV", 0, Access::RW, 0xFF, false},
    {0x410, "IM", 0, Access::RW, 0xFF, false},
    {0x414, "RIS", 0, Access::RO, 0xFF, false},
    {0x418, "MIS", 0, Access::RO, 0xFF, false},   // RIS & IM
    {0x41C, "ICR", 0, Access::W1C, 0xFF, false},  // write one to clear RIS; reads 0
    {0x420, "AFSEL", 0, Access::RW, 0xFF, false},  // protected
    {0x500, "DR2R", 0xFF, Access::RW, 0xFF, false},
    {0x504, "DR4R", 0, Access::RW, 0xFF, false},
    {0x508, "DR8R", 0, Access::RW, 0xFF, false},
    {0x50C, "ODR", 0, Access::RW, 0xFF, false},
    {0x510, "PUR", 0, Access::RW, 0xFF, false},  // protected
    {0x514, "PDR", 0, Access::RW, 0xFF, false},  // protected
    {0x518, "SLR", 0, Access::RW, 0xFF, false},
    {0x51C, "DEN", 0, Access::RW, 0xFF, false},  // protected
    {0x520, "LOCK", 1, Access::RW, 0x1, false},  // reads 1 while locked
    {0x524, "CR", 0xFF, Access::RW, 0xFF, false},  // reset: 0 for the part's locked pins
    {0x528, "AMSEL", 0, Access::RW, 0xFF, false},
    {0x52C, "PCTL", 0, Access::RW, 0xFFFFFFFF, false},  // protected, per 4-bit field
    {0x538, "SI", 0, Access::RW, 0x1, false},
    {0x53C, "DR12R", 0, Access::RW, 0xFF, true},
    {0x540, "WAKEPEN", 0, Access::RW, 0xFF, true},
    {0x544, "WAKELVL", 0, Access::RW, 0xFF, true},
    {0x548, "WAKESTAT", 0, Access::RO, 0xFF, true},
    {0xFC4, "PC", 0, Access::RW, 0xFFFF, true},
};

// The 4-bit port-control fields of the pins in `pins`.
std::uint32_t nibbles(std::uint32_t pins) {
  std::uint32_t m = 0;
  for (unsigned n = 0; n < 8; ++n)
    if ((pins >> n) & 1) m |= 0xFu << (4 * n);
  return m;
}

}  // namespace

GpioPort::GpioPort(Machine &machine, Config config) : machine_(machine), config_(config) { reset(); }

std::string GpioPort::pin_name(unsigned pin) const { return std::string("P") + config_.letter + std::to_string(pin); }

void GpioPort::report(const std::string &text) const { machine_.report("GPIO port " + std::string(1, config_.letter) + ": " + text); }

unsigned GpioPort::function(unsigned pin) const {
  if (!((r_[AFSEL] >> pin) & 1)) return 0;
  return (r_[PCTL] >> (4 * pin)) & 0xF;
}

std::optional<bool> GpioPort::driven(unsigned pin) const {
  const std::uint32_t bit = 1u << pin;
  if (!(r_[DEN] & bit)) return std::nullopt;
  if (r_[AFSEL] & bit) {
    const unsigned f = function(pin);
    return f == 0 ? std::nullopt : alternate_[pin][f];
  }
  if (!(r_[DIR] & bit)) return std::nullopt;
  const bool high = data_ & bit;
  // Open drain drives only low; high lets the pin go.
  if (high && (r_[ODR] & bit)) return std::nullopt;
  return high;
}

// What drives a pin, most forceful first: the port, then an outside part,
// then the pulls (pull-up over pull-down if both are on).
bool GpioPort::level(unsigned pin) const {
  const std::uint32_t bit = 1u << pin;
  if (const auto d = driven(pin)) return *d;
  if (external_[pin]) return *external_[pin];
  if (r_[PUR] & bit) return true;
  if (r_[PDR] & bit) return false;
  return kFloatingLevel;
}

bool GpioPort::analog(unsigned pin) const {
  const std::uint32_t bit = 1u << pin;
  return (r_[AMSEL] & bit) && !(r_[DEN] & bit);
}

std::uint8_t GpioPort::digital_inputs() const {
  std::uint8_t in = 0;
  for (unsigned n = 0; n < kPins; ++n)
    if (((r_[DEN] >> n) & 1) && level(n)) in |= 1u << n;
  return in;
}

void GpioPort::set_external(unsigned pin, std::optional<bool> level) {
  if (pin >= kPins) return report("outside level on pin " + std::to_string(pin) + ", which the port does not have");
  external_[pin] = level;
  update();
}

void GpioPort::drive_alternate(unsigned pin, unsigned function, std::optional<bool> level) {
  if (pin >= kPins || function >= kFunctions)
    return report("peripheral signal for pin " + std::to_string(pin) + " function " + std::to_string(function) +
                  ", which the port does not have");
  alternate_[pin][function] = level;
  update();
}

// ---- update: edges, interrupt line and driven pins from the state ---------

void GpioPort::update() {
  const std::uint8_t in = digital_inputs();
  const std::uint8_t changed = in ^ last_inputs_;
  const std::uint8_t rising = changed & in, falling = changed & ~in;
  last_inputs_ = in;

  const std::uint32_t edge = ~r_[IS] & 0xFF, lvl = r_[IS] & 0xFF;
  const std::uint32_t both = r_[IBE], high = r_[IEV];
  r_[RIS] |= edge & ((both & changed) | (~both & high & rising) | (~both & ~high & falling));
  // A level interrupt stays raised while the level lasts, clear or not.
  r_[RIS] |= lvl & ((high & in) | (~high & ~in & 0xFF));
  r_[RIS] &= 0xFF;

  for (unsigned n = 0; n < kPins; ++n) {
    const auto d = driven(n);
    if (d && emitted_[n] != int{*d}) {
      emitted_[n] = *d;
      if (on_output) on_output(n, *d);
    }
  }

  const bool line = (r_[RIS] & r_[IM]) != 0;
  if (line != irq_line_) {
    irq_line_ = line;
    if (on_irq) on_irq(line);
  }
}

// ---- read -----------------------------------------------------------------

std::uint32_t GpioPort::read(std::uint32_t offset, unsigned size) {
  if (size != 4) report(std::to_string(size) + "-byte read of " + hex(config_.base + offset) + " taken as a word read");
  offset &= ~3u;
  if (offset < kDataWindowEnd) {
    // Digital pins read their level, others 0; address bits 9:2 mask the pins.
    const std::uint32_t mask = (offset >> 2) & 0xFF;
    return digital_inputs() & mask;
  }
  for (unsigned i = 0; i < kRegCount; ++i) {
    const RegDef &r = kRegs[i];
    if (r.offset != offset) continue;
    if (r.kx5810_only && !config_.kx5810) break;
    switch (i) {
      case MIS: return r_[RIS] & r_[IM];
      case ICR: return 0;
      case LOCK: return locked_ ? 1 : 0;
      default: return r_[i];
    }
  }
  report("read of unmodelled register " + hex(config_.base + offset));
  return 0;
}

// ---- write ----------------------------------------------------------------

void GpioPort::write_protected(unsigned reg, std::uint32_t value, std::uint32_t offset) {
  const std::uint32_t open = reg == PCTL ? nibbles(r_[CR]) : r_[CR];
  const std::uint32_t refused = (r_[reg] ^ value) & ~open & kRegs[reg].bits;
  if (refused)
    report(std::string("write to ") + kRegs[reg].name + " (" + hex(config_.base + offset) +
           ") changes committed-protected bits " + hex(refused) + ": ignored until unlocked and committed");
  r_[reg] = ((r_[reg] & ~open) | (value & open)) & kRegs[reg].bits;
}

void GpioPort::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  if (size != 4) report(std::to_string(size) + "-byte write of " + hex(config_.base + offset) + " taken as a word write");
  offset &= ~3u;
  if (offset < kDataWindowEnd) {
    const std::uint32_t mask = (offset >> 2) & 0xFF;
    data_ = (data_ & ~mask) | (value & mask);
    return update();
  }
  for (unsigned i = 0; i < kRegCount; ++i) {
    const RegDef &r = kRegs[i];
    if (r.offset != offset) continue;
    if (r.kx5810_only && !config_.kx5810) break;
    if (r.access == Access::RO) {
      report(std::string("write of ") + hex(value) + " to read-only " + r.name);
      return;
    }
    switch (i) {
      case ICR: r_[RIS] &= ~value; break;  // write one to clear; a held level raises it again
      case LOCK: locked_ = value != kLockKey; break;
      case CR:
        if (locked_) {
          report("commit register write of " + hex(value) + " while the port is locked: ignored");
          return;
        }
        r_[CR] = value & r.bits;
        break;
      case AFSEL:
      case PUR:
      case PDR:
      case DEN:
      case PCTL: write_protected(i, value, offset); break;
      default: r_[i] = value & r.bits; break;
    }
    return update();
  }
  report("write of " + hex(value) + " to unmodelled register " + hex(config_.base + offset));
}

// ---- reset ----------------------------------------------------------------

void GpioPort::reset() {
  for (unsigned i = 0; i < kRegCount; ++i) r_[i] = kRegs[i].reset;
  r_[CR] = 0xFF & ~config_.locked;
  locked_ = true;
  data_ = 0;
  last_inputs_ = digital_inputs();
  emitted_.fill(-1);
  irq_line_ = false;
  if (on_irq) on_irq(false);
}

}  // namespace sim
