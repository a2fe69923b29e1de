// A board: one microcontroller on its machine, and what the board wires to
// it (LEDs, buttons, analog inputs, a serial terminal).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "seam/image.h"
#include "sim/boards/analog_signal.h"
#include "sim/machine/machine.h"
#include "sim/mcu/part.h"
#include "sim/models/gpio.h"

namespace sim {

class Board {
 public:
  virtual ~Board() = default;
  virtual Machine &machine() = 0;
  virtual const char *name() const = 0;
  // The part's table: its memories, interrupts and peripherals.
  virtual const PartTable &part() const = 0;
  // Entries of the part's vector table.
  virtual unsigned vector_count() const = 0;
  // The ROM's routines, from the image's list.
  virtual void install_rom(const seam::RomRoutine *list, unsigned count) = 0;
  // User LEDs by LED bit: the pins that light them ("PN1", ...).
  virtual std::vector<std::string> led_pins() const = 0;
  // What a person calls them, in the same order.
  virtual std::vector<std::string> led_names() const { return led_pins(); }
  // The LEDs are the red, blue and green elements of one RGB LED (their
  // names say which), not LEDs of their own.
  virtual bool rgb_led() const { return false; }
  // The pins the part's timers drive as PWM outputs.
  virtual std::vector<std::string> timer_output_pins() const { return {}; }
  // Every GPIO pin of the part ("PA0" ...), in port order.
  virtual std::vector<std::string> pins() const = 0;
  // Buttons "SW1", "SW2": pressed pulls the pin low. False: no such button.
  // Presses, releases and the contact's changes go to the listeners.
  virtual bool press(std::string_view /*button*/, bool /*down*/) { return false; }
  virtual std::vector<std::string> buttons() const { return {}; }
  // The pins the buttons pull, in the same order.
  virtual std::vector<std::string> button_pins() const { return {}; }
  bool has_button(std::string_view button) const {
    for (const std::string &b : buttons())
      if (b == button) return true;
    return false;
  }
  // Contact bounce on every press and release from now on.
  virtual void set_bounce(bool /*on*/) {}
  // Analog inputs take 0 V to this.
  static constexpr double kMaxAnalogVolts = 3.3;
  // Analog input N in volts (0 to kMaxAnalogVolts), reported to the listeners. False:
  // the board has no such input.
  virtual bool set_analog_input(unsigned /*n*/, double /*volts*/) { return false; }
  // Any signal on analog input N from now on: a steady one as
  // set_analog_input, one that varies reported by its SIGNAL. The pin clips
  // it to 0..kMaxAnalogVolts (reported once an input). False: no such input.
  virtual bool set_analog_signal(unsigned /*n*/, const AnalogSignal & /*signal*/) { return false; }
  virtual unsigned analog_inputs() const { return 0; }
  // The pins that carry analog inputs 0, 1, ...
  virtual std::vector<std::string> analog_input_pins() const { return {}; }
  // The console's receive and transmit pins.
  virtual std::vector<std::string> console_pins() const { return {}; }
};

// Every pin of a part's GPIO ports, "PA0" to the last, in port order.
template <class Part>
std::vector<std::string> part_pins() {
  std::vector<std::string> names;
  for (char port = 'A'; port <= 'Z'; ++port)
    if (Part::gpio_index_of(port) >= 0)
      for (unsigned pin = 0; pin < GpioPort::kPins; ++pin) names.push_back({'P', port, static_cast<char>('0' + pin)});
  return names;
}

std::unique_ptr<Board> make_kx5810_eval();
std::unique_ptr<Board> make_kx4420_eval();

}  // namespace sim
