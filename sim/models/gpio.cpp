#include "sim/models/gpio.h"

#include <algorithm>

#include "regs/gpio.h"
#include "sim/core/hex.h"

namespace sim {

// A digital input that nothing drives and no pull holds reads low: a choice.
static constexpr bool kFloatingLevel = false;

// ---- register map -------------------------------------------------------------

struct GpioPort::RegisterMap {
  using R = Register<GpioPort>;
  static constexpr Access RO = Access::kReadOnly, RW = Access::kReadWrite, W1C = Access::kWriteOneToClear;
  // AFSEL, PUR, PDR, DEN and PCTL are commit-protected. The registers from
  // DR12R on only the KX5810's ports have.
  static constexpr R kRegs[] = {
      {GPIO_O_DIR, "DIR", 0, RW, GPIO_PINS_M, &GpioPort::dir_},
      {GPIO_O_IS, "IS", 0, RW, GPIO_PINS_M, &GpioPort::is_},
      {GPIO_O_IBE, "IBE", 0, RW, GPIO_PINS_M, &GpioPort::ibe_},
      {GPIO_O_IEV, "IEV", 0, RW, GPIO_PINS_M, &GpioPort::iev_},
      {GPIO_O_IM, "IM", 0, RW, GPIO_PINS_M, &GpioPort::im_},
      {GPIO_O_RIS, "RIS", 0, RO, GPIO_PINS_M, &GpioPort::ris_},
      {GPIO_O_MIS, "MIS", 0, RO, GPIO_PINS_M},                    // RIS & IM
      {GPIO_O_ICR, "ICR", 0, W1C, GPIO_PINS_M, &GpioPort::ris_},  // reads 0
      {GPIO_O_AFSEL, "AFSEL", 0, RW, GPIO_PINS_M, &GpioPort::afsel_},
      {GPIO_O_DR2R, "DR2R", GPIO_DR2R_RESET, RW, GPIO_PINS_M, &GpioPort::dr2r_},
      {GPIO_O_DR4R, "DR4R", 0, RW, GPIO_PINS_M, &GpioPort::dr4r_},
      {GPIO_O_DR8R, "DR8R", 0, RW, GPIO_PINS_M, &GpioPort::dr8r_},
      {GPIO_O_ODR, "ODR", 0, RW, GPIO_PINS_M, &GpioPort::odr_},
      {GPIO_O_PUR, "PUR", 0, RW, GPIO_PINS_M, &GpioPort::pur_},
      {GPIO_O_PDR, "PDR", 0, RW, GPIO_PINS_M, &GpioPort::pdr_},
      {GPIO_O_SLR, "SLR", 0, RW, GPIO_PINS_M, &GpioPort::slr_},
      {GPIO_O_DEN, "DEN", 0, RW, GPIO_PINS_M, &GpioPort::den_},
      {GPIO_O_LOCK, "LOCK", GPIO_LOCK_LOCKED, RW, GPIO_LOCK_LOCKED},  // kept as locked_
      {GPIO_O_CR, "CR", GPIO_CR_RESET, RW, GPIO_PINS_M, &GpioPort::cr_},
      {GPIO_O_AMSEL, "AMSEL", 0, RW, GPIO_PINS_M, &GpioPort::amsel_},
      {GPIO_O_PCTL, "PCTL", 0, RW, kAllBits, &GpioPort::pctl_},
      {GPIO_O_SI, "SI", 0, RW, GPIO_SI_SUM, &GpioPort::si_},
      {GPIO_O_DR12R, "DR12R", 0, RW, GPIO_PINS_M, &GpioPort::dr12r_},
      {GPIO_O_WAKEPEN, "WAKEPEN", 0, RW, GPIO_PINS_M, &GpioPort::wakepen_},
      {GPIO_O_WAKELVL, "WAKELVL", 0, RW, GPIO_PINS_M, &GpioPort::wakelvl_},
      {GPIO_O_WAKESTAT, "WAKESTAT", 0, RO, GPIO_PINS_M, &GpioPort::wakestat_},
      {GPIO_O_PC, "PC", 0, RW, GPIO_PC_M, &GpioPort::pc_},
  };
  static constexpr std::size_t kKx4420Count = 22;  // up to SI
  static_assert(kRegs[kKx4420Count].offset == GPIO_O_DR12R);

  // The port-control fields of the pins in `pins`.
  static std::uint32_t fields(std::uint32_t pins) {
    std::uint32_t m = 0;
    for (unsigned n = 0; n < kPins; ++n)
      if ((pins >> n) & 1) m |= GPIO_PCTL_FUNC_M << (GPIO_PCTL_FUNC_BITS * n);
    return m;
  }
};

GpioPort::GpioPort(Machine &machine, Config config)
    : machine_(machine),
      config_(config),
      block_(machine.reporter(), std::string("GPIO port ") + config.letter, config.base),
      map_(RegisterMap::kRegs, config.kx5810 ? std::size(RegisterMap::kRegs) : RegisterMap::kKx4420Count) {
  for (unsigned n = 0; n < kPins; ++n) names_[n] = std::string("P") + config.letter + std::to_string(n);
  reset();
}

unsigned GpioPort::function(unsigned pin) const {
  if (!((afsel_ >> pin) & 1)) return 0;
  return (pctl_ >> (GPIO_PCTL_FUNC_BITS * pin)) & GPIO_PCTL_FUNC_M;
}

std::optional<bool> GpioPort::driven(unsigned pin) const {
  const std::uint32_t bit = 1u << pin;
  if (!(den_ & bit)) return std::nullopt;
  if (afsel_ & bit) {
    const unsigned f = function(pin);
    if (f == 0) return std::nullopt;
    if ((framed_ & bit) && frames_[pin].function == f && machine_.now() < frames_[pin].end)
      return frames_[pin].frame.level_at(machine_.now());
    if ((pulsed_ & bit) && pulses_[pin].function == f) return pulses_[pin].source->pulse_level();
    return alternate_[pin][f];
  }
  if (!(dir_ & bit)) return std::nullopt;
  const bool high = data_ & bit;
  // Open drain drives only low; high lets the pin go.
  if (high && (odr_ & bit)) return std::nullopt;
  return high;
}

// What drives a pin, most forceful first: the port, then an outside part,
// then the pulls (pull-up over pull-down if both are on).
bool GpioPort::level(unsigned pin) const {
  const std::uint32_t bit = 1u << pin;
  if (const auto d = driven(pin)) return *d;
  if (external_[pin]) return *external_[pin];
  if (pur_ & bit) return true;
  if (pdr_ & bit) return false;
  return kFloatingLevel;
}

std::uint8_t GpioPort::digital_inputs() const {
  std::uint8_t in = 0;
  for (unsigned n = 0; n < kPins; ++n)
    if (((den_ >> n) & 1) && level(n)) in |= 1u << n;
  return in;
}

bool GpioPort::shows(unsigned pin, unsigned function) const {
  const std::uint32_t bit = 1u << pin;
  return (den_ & bit) && (afsel_ & bit) && GpioPort::function(pin) == function;
}

void GpioPort::set_external(unsigned pin, std::optional<bool> level) {
  if (pin >= kPins)
    return block_.report("outside level on pin " + std::to_string(pin) + ", which the port does not have");
  settle();
  external_[pin] = level;
  update();
  check_frames();
}

void GpioPort::drive_alternate(unsigned pin, unsigned function, std::optional<bool> level) {
  if (pin >= kPins || function >= kFunctions)
    return block_.report("peripheral signal for pin " + std::to_string(pin) + " function " + std::to_string(function) +
                         ", which the port does not have");
  settle();
  if ((framed_ & (1u << pin)) && frames_[pin].function == function) {
    // The frame's own peripheral drives the pin again: the frame stops.
    framed_ &= ~(1u << pin);
    if (frames_[pin].shown && on_output_frame_cut) on_output_frame_cut(pin);
  }
  // Pulses stop the same way.
  if ((pulsed_ & (1u << pin)) && pulses_[pin].function == function) pulsed_ &= ~(1u << pin);
  alternate_[pin][function] = level;
  update();
  check_frames();
}

bool GpioPort::drive_alternate_frame(unsigned pin, unsigned function, const SerialFrame &frame,
                                     SerialTransmitter &source) {
  if (pin >= kPins || function >= kFunctions) return false;  // drive_alternate reports it
  settle();
  const std::uint32_t bit = 1u << pin;
  if (framed_ & bit) return false;  // another frame still on the pin
  const bool on_pin = shows(pin, function);
  if (on_pin && (!(ris_ & bit) || !on_output_frame || !on_output_frame(pin, frame))) return false;
  frames_[pin] = CarriedFrame{frame, frame.end(), function, &source, on_pin};
  framed_ |= bit;
  alternate_[pin][function] = frame.level(frame.count);  // where the frame leaves the pin
  return true;
}

bool GpioPort::drive_alternate_pulses(unsigned pin, unsigned function, PulseSource &source) {
  if (pin >= kPins || function >= kFunctions) return false;
  settle();
  const std::uint32_t bit = 1u << pin;
  if (pulsed_ & bit) return pulses_[pin].source == &source && pulses_[pin].function == function;
  const bool on_pin = shows(pin, function);
  if (on_pin && (!(ris_ & bit) || !on_output_pulses || !on_output_pulses(pin))) return false;
  pulses_[pin] = CarriedPulses{function, &source, on_pin};
  pulsed_ |= bit;
  return true;
}

void GpioPort::cut_frame(unsigned pin) {
  settle();
  if (pin >= kPins) return;
  if (((framed_ >> pin) & 1) && frames_[pin].shown) cut(pin);
  if (((pulsed_ >> pin) & 1) && pulses_[pin].shown) cut_pulses(pin);
}

// ---- frames and pulses: pins that carry a serial character whole, or a
// peripheral's output that changes as time passes -------------------------
//
// Pulses are kept the same way as frames, except that they have no end of
// their own: they last until their peripheral drives the pin again.
//
// While a pin carries a frame, nothing is told of its edges: the pin's level
// is the frame's at the moment it is asked for. Before the state changes,
// settle() brings the records of what was last seen (levels sent to
// on_output, inputs for edge detection) to the frame's level; that no one
// saw the edges in between is what taking the frame required. After the
// change, check_frames() keeps a frame whole only if that still holds.

void GpioPort::settle() {
  if (!(framed_ | pulsed_)) return;
  const Time now = machine_.now();
  for (unsigned carried = framed_ | pulsed_; carried != 0; carried &= carried - 1) {
    const unsigned n = static_cast<unsigned>(__builtin_ctz(carried));
    const std::uint32_t bit = 1u << n;
    if (const auto d = driven(n)) emitted_[n] = *d;
    last_inputs_ = static_cast<std::uint8_t>((last_inputs_ & ~bit) | (((den_ & bit) && level(n)) ? bit : 0));
    if ((framed_ & bit) && now >= frames_[n].end) framed_ &= ~bit;
  }
}

void GpioPort::check_frames() {
  if (!(framed_ | pulsed_)) return;
  // A cut may end up here again (its peripheral drives the pin at once):
  // each pin's bits are read afresh.
  for (unsigned n = 0; n < kPins; ++n) {
    const std::uint32_t bit = 1u << n;
    if (pulsed_ & bit) {
      CarriedPulses &p = pulses_[n];
      const bool on_pin = shows(n, p.function);
      if (on_pin && (!p.shown || !(ris_ & bit))) {
        cut_pulses(n);
      } else if (!on_pin) {
        p.shown = false;
      }
    }
    if (!(framed_ & bit)) continue;
    CarriedFrame &c = frames_[n];
    const bool on_pin = shows(n, c.function);
    if (on_pin && (!c.shown || !(ris_ & bit))) {
      // Back on the pin, or edge detection has something to see again.
      cut(n);
    } else if (!on_pin && c.shown) {
      // Off the pin: the frame goes on unseen.
      c.shown = false;
      if (on_output_frame_cut) on_output_frame_cut(n);
    }
  }
}

// The rest of the frame edge by edge: its peripheral drives the levels.
void GpioPort::cut(unsigned pin) {
  const CarriedFrame c = frames_[pin];
  framed_ &= ~(1u << pin);
  alternate_[pin][c.function] = c.frame.level_at(machine_.now());
  if (c.shown && on_output_frame_cut) on_output_frame_cut(pin);
  c.source->drive_bit_by_bit();
}

// The pulses from now on edge by edge: their peripheral drives the levels.
void GpioPort::cut_pulses(unsigned pin) {
  const CarriedPulses p = pulses_[pin];
  pulsed_ &= ~(1u << pin);
  alternate_[pin][p.function] = p.source->pulse_level();
  p.source->drive_edge_by_edge();
}

// ---- update: edges, interrupt line and driven pins from the state ---------

void GpioPort::update() {
  const std::uint8_t in = digital_inputs();
  const std::uint8_t changed = in ^ last_inputs_;
  const std::uint8_t rising = changed & in, falling = changed & ~in;
  last_inputs_ = in;

  const std::uint32_t edge = ~is_ & GPIO_PINS_M, lvl = is_ & GPIO_PINS_M;
  const std::uint32_t both = ibe_, high = iev_;
  ris_ |= edge & ((both & changed) | (~both & high & rising) | (~both & ~high & falling));
  // A level interrupt stays raised while the level lasts, clear or not.
  ris_ |= lvl & ((high & in) | (~high & ~in & GPIO_PINS_M));
  ris_ &= GPIO_PINS_M;

  for (unsigned n = 0; n < kPins; ++n) {
    const auto d = driven(n);
    if (d && emitted_[n] != int{*d}) {
      emitted_[n] = *d;
      if (on_output) on_output(n, *d);
    }
  }

  const bool line = (ris_ & im_) != 0;
  if (line != irq_line_) {
    irq_line_ = line;
    if (on_irq) on_irq(line);
  }
}

// ---- read -----------------------------------------------------------------

std::uint32_t GpioPort::read(std::uint32_t offset, unsigned size) {
  offset = block_.word(offset, size, RegisterBlock::kRead);
  if (offset < GPIO_DATA_WINDOW) {
    // Digital pins read their level, others 0; address bits 9:2 mask the pins.
    const std::uint32_t mask = (offset >> 2) & GPIO_PINS_M;
    return digital_inputs() & mask;
  }
  const auto r = block_.read_register(map_, offset);
  if (!r) return 0;
  switch (r->offset) {
    case GPIO_O_MIS: return ris_ & im_;
    case GPIO_O_ICR: return 0;
    case GPIO_O_LOCK: return locked_ ? GPIO_LOCK_LOCKED : 0;
    default: return plain_read(*r.row, *this);
  }
}

// A digital pin of the data window that carries a frame or pulses on the
// pin changes level at its next edge; the rest of the port only through
// its accesses and the peripherals' calls.
Time GpioPort::steady_until(std::uint32_t offset) const {
  if (offset >= GPIO_DATA_WINDOW || !(framed_ | pulsed_)) return kNever;
  const std::uint32_t mask = (offset >> 2) & GPIO_PINS_M;
  const Time now = machine_.now();
  Time steady = kNever;
  for (unsigned n = 0; n < kPins; ++n) {
    const std::uint32_t bit = 1u << n;
    if (!(mask & bit)) continue;
    if ((pulsed_ & bit) && pulses_[n].shown) steady = std::min(steady, pulses_[n].source->next_pulse_edge());
    if ((framed_ & bit) && frames_[n].shown && now < frames_[n].end) {
      const SerialFrame &f = frames_[n].frame;
      steady = std::min(steady, f.edge(std::min(f.bit_at(now) + 1, f.count)));
    }
  }
  return steady;
}

// ---- write ----------------------------------------------------------------

void GpioPort::write_protected(const Register<GpioPort> &r, std::uint32_t value, std::uint32_t offset) {
  std::uint32_t &reg = this->*(r.field);
  const std::uint32_t open = r.offset == GPIO_O_PCTL ? RegisterMap::fields(cr_) : cr_;
  const std::uint32_t refused = (reg ^ value) & ~open & r.mask;
  if (refused)
    block_.report(std::string("write to ") + r.name + " (" + hex(config_.base + offset) +
                  ") changes committed-protected bits " + hex(refused) + ": ignored until unlocked and committed");
  reg = ((reg & ~open) | (value & open)) & r.mask;
}

void GpioPort::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  offset = block_.word(offset, size, RegisterBlock::kWrite);
  settle();
  if (offset < GPIO_DATA_WINDOW) {
    const std::uint32_t mask = (offset >> 2) & GPIO_PINS_M;
    data_ = (data_ & ~mask) | (value & mask);
    update();
    return check_frames();
  }
  const auto r = block_.write_register(map_, offset, value);
  if (!r) return;
  switch (r->offset) {
    case GPIO_O_LOCK: locked_ = value != GPIO_LOCK_KEY; break;
    case GPIO_O_CR:
      if (locked_) {
        block_.report("commit register write of " + hex(value) + " while the port is locked: ignored");
        return;
      }
      plain_write(*r.row, *this, value);
      break;
    case GPIO_O_AFSEL:
    case GPIO_O_PUR:
    case GPIO_O_PDR:
    case GPIO_O_DEN:
    case GPIO_O_PCTL: write_protected(*r.row, value, offset); break;
    default: plain_write(*r.row, *this, value); break;  // ICR: write one to clear; a held level raises it again
  }
  update();
  check_frames();
}

// ---- reset ----------------------------------------------------------------

void GpioPort::reset() {
  settle();
  reset_registers(RegisterMap::kRegs, *this);
  cr_ = GPIO_CR_RESET & ~config_.locked;
  locked_ = true;
  data_ = 0;
  last_inputs_ = digital_inputs();
  emitted_.fill(-1);
  irq_line_ = false;
  if (on_irq) on_irq(false);
  check_frames();  // no pin is muxed any more: frames go on unseen
}

}  // namespace sim
