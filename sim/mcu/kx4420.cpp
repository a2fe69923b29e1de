#include "sim/mcu/kx4420.h"

#include <stdexcept>
#include <string>


namespace sim {

namespace {

struct PortInfo {
  char letter;
  std::uint32_t apb;  // first address
  std::uint32_t ahb;  // second address
  unsigned irq;
  std::uint8_t locked;  // commit-protected pins
};
// PF0 is the protected pin the board unlocks; the part's debug pins are
// left unprotected here: a choice.
constexpr PortInfo kPorts[Kx4420::kGpioPorts] = {
    {'A', 0x40004000, 0x40058000, 0, 0}, {'B', 0x40005000, 0x40059000, 1, 0},
    {'C', 0x40006000, 0x4005A000, 2, 0}, {'D', 0x40007000, 0x4005B000, 3, 0},
    {'E', 0x40024000, 0x4005C000, 4, 0}, {'F', 0x40025000, 0x4005D000, 30, 0x01},
};

}  // namespace

int Kx4420::gpio_index_of(char letter) {
  for (unsigned i = 0; i < kGpioPorts; ++i)
    if (kPorts[i].letter == letter) return static_cast<int>(i);
  return -1;
}

GpioPort &Kx4420::gpio(char letter) {
  const int i = gpio_index_of(letter);
  if (i < 0) throw std::out_of_range(std::string("the KX4420 has no GPIO port ") + letter);
  return *gpio_[i];
}

Kx4420::Kx4420() : machine_(MachineConfig{kIrqCount}), rom_(machine_), sysctl_(machine_) {
  // Wiring between the models goes here, through lambdas: a model never
  // calls another model directly.
  machine_.systick().set_reference_clock(systick_reference_);
  machine_.bus().map(SysCtlKx4420::kBase, SysCtlKx4420::kSize, sysctl_, "system control");
  sysctl_.on_clock = [this](std::uint32_t hz) { machine_.set_cpu_hz(hz); };
  machine_.set_cpu_hz(sysctl_.system_clock_hz());
  for (unsigned i = 0; i < kGpioPorts; ++i) {
    const PortInfo &p = kPorts[i];
    // Without the KX5810's 12 mA, wake and drive-extension registers: an
    // access to one is reported as an unmodelled register and reads 0.
    auto &port = gpio_[i] = std::make_unique<GpioPort>(machine_, GpioPort::Config{p.letter, p.apb, p.locked, false});
    const std::string name = std::string("GPIO port ") + p.letter;
    const unsigned gate = PeripheralClocks::kGpioGroup << 8 | i;
    // Each port answers on one of two apertures, as the GPIO bus select says.
    machine_.bus().map(p.apb, GpioPort::kSize, *port, name, &sysctl_.clocks(), gate | PeripheralClocks::kApbAperture);
    machine_.bus().map(p.ahb, GpioPort::kSize, *port, name + " (fast bus)", &sysctl_.clocks(),
                       gate | PeripheralClocks::kAhbAperture);
    port->on_irq = [this, irq = p.irq](bool high) { machine_.nvic().set_irq_line(irq, high); };
    port->on_output = [this, letter = p.letter](unsigned pin, bool level) {
      const char name[] = {'P', letter, static_cast<char>('0' + pin), 0};
      machine_.emit_pin(name, level);
      for (auto &w : pin_watchers_) w(letter, pin, level);
    };
  }
}

}  // namespace sim
