/*
 * Builds a microcontroller from a constant table and joins its models with lambdas. The
 * constructor creates the ports first, because the timers, UARTs and ADCs look them up while they
 * are wired. A port passes level changes to the machine and to the lines attached to the pin.
 * Whole frames and pulses go out undivided only if offer_frame() or offer_pulses() agrees, which
 * depends on the watched pins that listeners_changed() keeps up to date.
 */
#include "sim/mcu/part.h"

#include <stdexcept>
#include <string>

#include "sim/models/sysctl_kx4420.h"
#include "sim/models/sysctl_kx5810.h"

namespace sim {

int gpio_index_in(std::span<const GpioRow> gpio, char letter) {
  for (std::size_t i = 0; i < gpio.size(); ++i)
    if (gpio[i].letter == letter) return static_cast<int>(i);
  return -1;
}

template <class SysCtlModel>
Part<SysCtlModel>::Part(const PartTable &table)
    : table_(table), machine_(MachineConfig{table.irq_count}), rom_(machine_), sysctl_(machine_) {
  machine_.bus().map(SYSCTL_BASE, SysCtl::kSize, sysctl_, "system control");
  // The processor hears of a clock change before the models do.
  machine_.run_from(sysctl_.system_clock());
  machine_.systick().set_reference_clock(sysctl_.piosc_div4());
  for (unsigned i = 0; i < table.gpio.size(); ++i) add_gpio(i, table.gpio[i]);
  // Sized once, before add_adc() takes pointers to its elements; a later resize would leave those
  // pointers dangling.
  volts_.assign(gpio_.size(), {});
  for (const TimerRow &row : table.timers) add_timer(row);
  for (const UartRow &row : table.uarts) add_uart(row);
  for (const AdcRow &row : table.adcs) add_adc(row);
  // A timer's ADC trigger output starts the timer-triggered sequencers of every ADC.
  for (auto &t : timers_)
    t->adc_trigger = [this](unsigned) {
      // Each ADC decides for itself: only enabled sequencers whose trigger code is the timer's
      // become pending.
      for (auto &a : adcs_) a->timer_trigger();
    };
  watched_.assign(gpio_.size(), 0);
  // A listener that comes may want the edges of a frame or pulses under way.
  machine_.on_listeners_changed([this] { listeners_changed(); });
}

template <class SysCtlModel>
unsigned Part<SysCtlModel>::port_index(char letter) const {
  const int i = gpio_index_in(table_.gpio, letter);
  if (i < 0) throw std::out_of_range(std::string("the ") + table_.name + " has no GPIO port " + letter);
  return static_cast<unsigned>(i);
}

template <class SysCtlModel>
GpioPort &Part<SysCtlModel>::gpio(char letter) {
  return *gpio_[port_index(letter)];
}

// ---- wiring ---------------------------------------------------------------------

template <class SysCtlModel>
void Part<SysCtlModel>::map(std::uint32_t base, Device &device, const std::string &name, std::uint32_t periph) {
  machine_.bus().map(base, PERIPH_BLOCK_SIZE, device, name, &sysctl_.clocks(), PeripheralClocks::gate_of(periph));
}

template <class SysCtlModel>
void Part<SysCtlModel>::set_irq(std::uint32_t vector, bool high) {
  machine_.nvic().set_irq_line(vector - INT_IRQ0, high);
}

// A peripheral's signal on its pin, as the port lets it through.
template <class SysCtlModel>
std::function<void(bool)> Part<SysCtlModel>::drive(const PinFunction &pin) {
  // The port pointer stays good while gpio_ grows, because the vector holds unique_ptrs and the
  // ports themselves do not move.
  return [port = &gpio(pin.port), pin](bool high) { port->drive_alternate(pin.pin, pin.function, high); };
}

template <class SysCtlModel>
void Part<SysCtlModel>::add_gpio(unsigned index, const GpioRow &row) {
  std::uint8_t locked = 0;
  // Rows for one port add up. On the KX5810 the row {'D', 0x80} gives port D the mask 0x80, pin 7,
  // and the other ports 0.
  for (const LockedPins &l : table_.locked)
    if (l.port == row.letter) locked |= l.pins;
  GpioPort &port = *gpio_.emplace_back(
      std::make_unique<GpioPort>(machine_, GpioPort::Config{row.letter, row.base, locked, table_.gpio_kx5810}));
  const std::string name = std::string("GPIO port ") + row.letter;
  const std::uint32_t periph = sysctl_periph(SYSCTL_GROUP_GPIO, index);
  if (row.ahb_base == row.base) {
    map(row.base, port, name, periph);
  } else {
    // The port answers on one of two apertures, as the GPIO bus select says.
    const unsigned gate = PeripheralClocks::gate_of(periph);
    machine_.bus().map(row.base, GpioPort::kSize, port, name, &sysctl_.clocks(), gate | PeripheralClocks::kApbAperture);
    machine_.bus().map(row.ahb_base, GpioPort::kSize, port, name + " (fast bus)", &sysctl_.clocks(),
                       gate | PeripheralClocks::kAhbAperture);
  }
  port.on_irq = [this, vector = row.vector](bool high) { set_irq(vector, high); };
  port.on_output = [this, &port](unsigned pin, bool level) {
    machine_.emit_pin(port.pin_name(pin), level);
    for (const Line &l : lines_)
      if (l.port == &port && l.pin == pin) l.end->line(level);
  };
  port.on_output_frame = [this, index](unsigned pin, const SerialFrame &frame) {
    return offer_frame(index, pin, frame);
  };
  port.on_output_pulses = [this, index](unsigned pin) { return offer_pulses(index, pin); };
  port.on_output_frame_cut = [this, &port](unsigned pin) {
    for (const Line &l : lines_)
      if (l.port == &port && l.pin == pin) l.end->frame_cut();
  };
}

// Keeps only a pointer, so the end must live as long as the part may use it. The end is not told
// the pin's present level, just later changes.
template <class SysCtlModel>
void Part<SysCtlModel>::attach_line(char port, unsigned pin, SerialLineEnd &end) {
  lines_.push_back(Line{&gpio(port), pin, &end});
}

// A pin carries a frame whole when no listener watches it and everything
// wired to it reads the frame from its description.
template <class SysCtlModel>
bool Part<SysCtlModel>::offer_frame(unsigned index, unsigned pin, const SerialFrame &frame) {
  if (watched(index, pin)) return false;
  const GpioPort &port = *gpio_[index];
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line &l = lines_[i];
    // frame() is called last because asking an end also hands it the frame, so ends on other pins
    // must be ruled out first. If three ends share the pin and the third refuses, the first two
    // get frame_cut() and the frame is turned down.
    if (l.port != &port || l.pin != pin || l.end->frame(frame)) continue;
    // Those that took it hear that it comes edge by edge after all.
    for (std::size_t j = 0; j < i; ++j)
      if (lines_[j].port == &port && lines_[j].pin == pin) lines_[j].end->frame_cut();
    return false;
  }
  return true;
}

// A pin carries pulses when no listener watches it and nothing is wired to
// it that needs its edges.
template <class SysCtlModel>
bool Part<SysCtlModel>::offer_pulses(unsigned index, unsigned pin) const {
  if (watched(index, pin)) return false;
  for (const Line &l : lines_)
    if (l.port == gpio_[index].get() && l.pin == pin) return false;
  return true;
}

template <class SysCtlModel>
void Part<SysCtlModel>::listeners_changed() {
  // All masks are renewed before any frame is cut, so whatever a cut sets off finds them up to
  // date. A watched pin 5 sets bit 0x20.
  for (std::size_t i = 0; i < gpio_.size(); ++i) {
    std::uint8_t pins = 0;
    for (unsigned pin = 0; pin < GpioPort::kPins; ++pin)
      if (machine_.pin_watched(gpio_[i]->pin_name(pin))) pins |= 1u << pin;
    watched_[i] = pins;
  }
  for (std::size_t i = 0; i < gpio_.size(); ++i)
    for (unsigned pin = 0; pin < GpioPort::kPins; ++pin)
      if (gpio_[i]->carries_frame(pin) && watched(i, pin)) gpio_[i]->cut_frame(pin);
}

template <class SysCtlModel>
void Part<SysCtlModel>::add_timer(const TimerRow &row) {
  Timer &timer = *timers_.emplace_back(std::make_unique<Timer>(machine_, row.name, row.base, sysctl_.system_clock()));
  map(row.base, timer, row.name, row.periph);
  // row is the table's own element and not a copy, so the reference lasts as long as the table
  // does.
  timer.irq = [this, &row](unsigned sub, bool high) { set_irq(row.vectors[sub], high); };
  // This array and the next are filled A then B and indexed by sub, which relies on kA being 0 and
  // kB being 1.
  timer.output = [out = std::array{drive(row.outputs[Timer::kA]), drive(row.outputs[Timer::kB])}](
                     unsigned sub, bool high) { out[sub](high); };
  timer.output_pulses = [ports = std::array{&gpio(row.outputs[Timer::kA].port), &gpio(row.outputs[Timer::kB].port)},
                         &row](unsigned sub, PulseSource &source) {
    const PinFunction &pin = row.outputs[sub];
    return ports[sub]->drive_alternate_pulses(pin.pin, pin.function, source);
  };
  // The hooks were set after the timer was built, so the levels it starts with are passed to the
  // port by hand.
  for (unsigned sub : {Timer::kA, Timer::kB}) timer.output(sub, timer.output_level(sub));
}

template <class SysCtlModel>
void Part<SysCtlModel>::add_uart(const UartRow &row) {
  Uart &uart = *uarts_.emplace_back(
      std::make_unique<Uart>(machine_, row.name, row.base, sysctl_.system_clock(), sysctl_.piosc()));
  map(row.base, uart, row.name, row.periph);
  uart.tx = drive(row.tx);
  uart.tx_frame = [port = &gpio(row.tx.port), pin = row.tx](const SerialFrame &frame, SerialTransmitter &source) {
    return port->drive_alternate_frame(pin.pin, pin.function, frame, source);
  };
  uart.tx(uart.tx_level());
}

template <class SysCtlModel>
void Part<SysCtlModel>::add_adc(const AdcRow &row) {
  Adc &adc = *adcs_.emplace_back(std::make_unique<Adc>(machine_, row.name, row.base));
  map(row.base, adc, row.name, row.periph);
  adc.irq = [this, &row](unsigned seq, bool high) { set_irq(row.vectors[seq], high); };
  // Each input's port and volts found once: a conversion asks at every step.
  struct Input {
    const GpioPort *port;
    unsigned pin;
    const std::function<double()> *volts;
  };
  std::vector<Input> inputs;
  // The place in the list is the input number: on the KX5810 input 0 is PE3 and input 3 is PE0.
  // The pointer is to the slot and not to its present content, so volts wired after construction
  // are found.
  for (const PinFunction &in : row.inputs)
    inputs.push_back({&gpio(in.port), in.pin, &volts_[port_index(in.port)].at(in.pin)});
  adc.analog_input = [inputs = std::move(inputs)](unsigned channel) {
    if (channel >= inputs.size()) return 0.0;
    const Input &in = inputs[channel];
    // An empty std::function throws when called, so a pin without volts is caught first and reads
    // 0.
    return in.port->analog(in.pin) && *in.volts ? (*in.volts)() : 0.0;
  };
}

template <class SysCtlModel>
void Part<SysCtlModel>::carry_volts(char port, unsigned pin, std::function<double()> volts) {
  // Replaces the content in place, so the pointers the ADCs hold stay good; a second call for a
  // pin overrides the first. A port or pin that does not exist throws out_of_range.
  volts_[port_index(port)].at(pin) = std::move(volts);
}

// The members are defined here and not in the header, so a part with another system control model
// needs its own line, or it fails to link.
template class Part<SysCtlKx5810>;
template class Part<SysCtlKx4420>;

}  // namespace sim
