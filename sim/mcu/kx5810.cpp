#include "sim/mcu/kx5810.h"

#include <stdexcept>
#include <string>


namespace sim {

// ---- system control and GPIO ports A-Q -------------------------------------
namespace {

struct PortInfo {
  char letter;
  std::uint32_t apb;  // first address
  std::uint32_t ahb;  // second address; the same for ports on one bus only
  unsigned irq;
  std::uint8_t locked;  // commit-protected pins
};
// PD7 is the part's protected pin; which pins a part locks is a choice here.
constexpr PortInfo kPorts[Kx5810::kGpioPorts] = {
    {'A', 0x40004000, 0x40058000, 0, 0},     {'B', 0x40005000, 0x40059000, 1, 0},
    {'C', 0x40006000, 0x4005A000, 2, 0},     {'D', 0x40007000, 0x4005B000, 3, 0x80},
    {'E', 0x40024000, 0x4005C000, 4, 0},     {'F', 0x40025000, 0x4005D000, 30, 0},
    {'G', 0x40026000, 0x4005E000, 31, 0},    {'H', 0x40027000, 0x4005F000, 32, 0},
    {'J', 0x4003D000, 0x40060000, 51, 0},    {'K', 0x40061000, 0x40061000, 52, 0},
    {'L', 0x40062000, 0x40062000, 53, 0},    {'M', 0x40063000, 0x40063000, 72, 0},
    {'N', 0x40064000, 0x40064000, 73, 0},    {'P', 0x40065000, 0x40065000, 76, 0},
    {'Q', 0x40066000, 0x40066000, 84, 0},
};

}  // namespace

int Kx5810::gpio_index_of(char letter) {
  for (unsigned i = 0; i < kGpioPorts; ++i)
    if (kPorts[i].letter == letter) return static_cast<int>(i);
  return -1;
}

GpioPort &Kx5810::gpio(char letter) {
  const int i = gpio_index_of(letter);
  if (i < 0) throw std::out_of_range(std::string("the KX5810 has no GPIO port ") + letter);
  return *gpio_[i];
}
// ---- end of system control and GPIO ports A-Q -------------------------------

Kx5810::Kx5810() : machine_(MachineConfig{kIrqCount}), rom_(machine_), sysctl_(machine_),
      timer0_(machine_, "timer 0"), uart0_(machine_, "UART0"),
      adc0_(machine_, "ADC0") {
  // Wiring between the models (interrupt lines, pins, triggers) goes here,
  // through lambdas: a model never calls another model directly.

  machine_.systick().set_reference_clock(systick_reference_);

  // ---- system control and GPIO ports A-Q ----
  machine_.bus().map(SysCtlKx5810::kBase, SysCtlKx5810::kSize, sysctl_, "system control");
  sysctl_.on_clock = [this](std::uint32_t hz) { machine_.set_cpu_hz(hz); };
  for (unsigned i = 0; i < kGpioPorts; ++i) {
    const PortInfo &p = kPorts[i];
    auto &port = gpio_[i] = std::make_unique<GpioPort>(machine_, GpioPort::Config{p.letter, p.apb, p.locked, true});
    const std::string name = std::string("GPIO port ") + p.letter;
    const unsigned gate = PeripheralClocks::kGpioGroup << 8 | i;
    if (p.ahb == p.apb) {
      machine_.bus().map(p.apb, GpioPort::kSize, *port, name, &sysctl_.clocks(), gate);
    } else {
      // Ports A-J answer on one of two apertures, as the GPIO bus select says.
      machine_.bus().map(p.apb, GpioPort::kSize, *port, name, &sysctl_.clocks(), gate | PeripheralClocks::kApbAperture);
      machine_.bus().map(p.ahb, GpioPort::kSize, *port, name + " (fast bus)", &sysctl_.clocks(),
                         gate | PeripheralClocks::kAhbAperture);
    }
    port->on_irq = [this, irq = p.irq](bool high) { machine_.nvic().set_irq_line(irq, high); };
    port->on_output = [this, letter = p.letter](unsigned pin, bool level) {
      const char name[] = {'P', letter, static_cast<char>('0' + pin), 0};
      machine_.emit_pin(name, level);
      for (auto &w : pin_watchers_) w(letter, pin, level);
    };
  }
  // ---- end of system control and GPIO ports A-Q ----

  // ---- general-purpose timer 0 and UART0 ----
  machine_.bus().map(0x40030000, 0x1000, timer0_, "timer 0", &sysctl_.clocks(), 0x0400);
  machine_.bus().map(0x4000C000, 0x1000, uart0_, "UART0", &sysctl_.clocks(), 0x1800);
  // Subtimer A is interrupt 19 (vector 35), B interrupt 20.
  timer0_.irq = [this](unsigned sub, bool high) { machine_.nvic().set_irq_line(sub == Timer::kA ? 19 : 20, high); };
  // PWM outputs: PL4 (A) and PL5 (B), pin function 3. UART0 transmit: PA1, function 1.
  timer0_.output = [this](unsigned sub, bool high) { gpio('L').drive_alternate(sub == Timer::kA ? 4 : 5, 3, high); };
  uart0_.tx = [this](bool high) { gpio('A').drive_alternate(1, 1, high); };
  gpio('L').drive_alternate(4, 3, timer0_.output_level(Timer::kA));
  gpio('L').drive_alternate(5, 3, timer0_.output_level(Timer::kB));
  gpio('A').drive_alternate(1, 1, uart0_.tx_level());
  // The ADC trigger output (timer0_.adc_trigger) is wired with ADC0.
  // ---- end of general-purpose timer 0 and UART0 ----

  // ---- ADC0 ----
  machine_.bus().map(0x40038000, 0x1000, adc0_, "ADC0", &sysctl_.clocks(), 0x3800);
  // Sequencer n is interrupt 14 + n (sequencer 0: vector 30).
  adc0_.irq = [this](unsigned seq, bool high) { machine_.nvic().set_irq_line(14 + seq, high); };
  timer0_.adc_trigger = [this](unsigned) { adc0_.timer_trigger(); };
  // AIN0-AIN3 are PE3, PE2, PE1, PE0; the part's other inputs have no pin
  // here and convert to 0, as does an input whose pin is not analog.
  adc0_.analog_input = [this](unsigned channel) -> std::optional<double> {
    static constexpr unsigned kAinPinE[] = {3, 2, 1, 0};
    if (channel >= std::size(kAinPinE)) return std::nullopt;
    const unsigned pin = kAinPinE[channel];
    if (!gpio('E').analog(pin) || !pin_volts) return std::nullopt;
    return pin_volts('E', pin);
  };
  // ---- end of ADC0 ----
}

}  // namespace sim
