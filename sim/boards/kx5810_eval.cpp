// The main evaluation board around its KX5810.
#include "sim/boards/kx5810_eval.h"

#include <algorithm>

namespace sim {

namespace {

struct LedPin {
  char port;
  unsigned pin;
};
constexpr LedPin kLedPins[Kx5810Eval::kLeds] = {{'N', 1}, {'N', 0}, {'F', 4}, {'F', 0}};

// Times from a press or release at which the contact changes while it
// bounces: it makes, breaks, ... and settles at the last step, within 2 ms.
// The pattern is a choice.
constexpr Time kBounceSteps[] = {0, from_us(150), from_us(400), from_us(700), from_us(1200)};
constexpr unsigned kBounceCount = sizeof kBounceSteps / sizeof kBounceSteps[0];
static_assert(kBounceCount % 2 == 1, "the last step must leave the contact where it settles");

// AIN0-AIN3 reach PE3, PE2, PE1, PE0.
constexpr char kAnalogPort = 'E';
constexpr unsigned analog_pin(unsigned n) { return Kx5810Eval::kAnalogInputs - 1 - n; }

}  // namespace

Kx5810Eval::Kx5810Eval()
    : buttons_{Button{"SW1", 'J', 0, false, false, 0, nullptr}, Button{"SW2", 'J', 1, false, false, 0, nullptr}} {
  for (Button &b : buttons_) b.event = std::make_unique<Event>([this, &b] { bounce_step(b); });
  // The console line: the terminal watches PA1.
  mcu_.attach_line('A', 1, terminal_);
  for (unsigned n = 0; n < kAnalogInputs; ++n)
    mcu_.carry_volts(kAnalogPort, analog_pin(n), [this, n] { return sample(n); });
}

int Kx5810Eval::led(unsigned bit) {
  if (bit >= kLeds) return 0;
  const auto level = mcu_.gpio(kLedPins[bit].port).driven(kLedPins[bit].pin);
  return level && *level ? 1 : 0;
}

// A closed contact pulls the pin to ground; an open one leaves it to the pad.
void Kx5810Eval::contact(Button &b, bool closed) {
  mcu_.gpio(b.port).set_external(b.pin, closed ? std::optional<bool>(false) : std::nullopt);
  if (closed != b.closed) machine().emit_contact(b.name, closed);
  b.closed = closed;
}

bool Kx5810Eval::press(std::string_view button, bool down) {
  for (Button &b : buttons_) {
    if (button != b.name) continue;
    if (down != b.down) machine().emit_button(b.name, down);
    b.down = down;
    machine().scheduler().disarm(*b.event);
    contact(b, down);
    if (bounce_) {
      b.step = 1;
      machine().scheduler().arm(*b.event, machine().now() + kBounceSteps[1]);
    }
    return true;
  }
  return false;
}

std::vector<std::string> Kx5810Eval::button_pins() const {
  std::vector<std::string> pins;
  for (const Button &b : buttons_) pins.push_back({'P', b.port, static_cast<char>('0' + b.pin)});
  return pins;
}

std::vector<std::string> Kx5810Eval::analog_input_pins() const {
  std::vector<std::string> pins;
  for (unsigned n = 0; n < kAnalogInputs; ++n)
    pins.push_back({'P', kAnalogPort, static_cast<char>('0' + analog_pin(n))});
  return pins;
}

bool Kx5810Eval::set_analog_input(unsigned n, double volts) {
  if (n >= kAnalogInputs) return false;
  ain_[n].signal = AnalogSignal::constant(volts);
  machine().emit_analog_input(n, volts);
  return true;
}

bool Kx5810Eval::set_analog_signal(unsigned n, const AnalogSignal &signal) {
  if (n >= kAnalogInputs) return false;
  if (signal.steady()) return set_analog_input(n, signal.volts());
  ain_[n].signal = signal;
  ain_[n].since = machine().now();
  machine().emit_analog_signal(n, signal.description());
  return true;
}

// To the nanosecond of the trace's times, from the nanosecond it was applied.
double Kx5810Eval::unclipped(const AnalogInput &in) {
  if (in.signal.steady()) return in.signal.volts();
  return in.signal.at(to_ns(machine().now()) - to_ns(in.since));
}

// A conversion's sample-and-hold instant: what the input carries then.
double Kx5810Eval::sample(unsigned n) {
  AnalogInput &in = ain_[n];
  if (in.signal.steady()) return in.signal.volts();
  const double raw = unclipped(in), volts = std::clamp(raw, 0.0, kMaxAnalogVolts);
  if (!in.clipped && volts != raw) {
    in.clipped = true;
    machine().report("AIN" + std::to_string(n) + ": the signal " + in.signal.description() +
                     " goes outside 0 to 3.3 V; the pin clips it");
  }
  machine().emit_analog_sample(n, volts);
  return volts;
}

// ---- event: the next edge of a bouncing contact ----------------------------

void Kx5810Eval::bounce_step(Button &b) {
  // Odd steps leave the contact where it came from, even ones where it goes.
  contact(b, b.step % 2 == 0 ? b.down : !b.down);
  const Time pressed_at = machine().now() - kBounceSteps[b.step];
  if (++b.step < kBounceCount) machine().scheduler().arm(*b.event, pressed_at + kBounceSteps[b.step]);
}

std::unique_ptr<Board> make_kx5810_eval() { return std::make_unique<Kx5810Eval>(); }

}  // namespace sim
