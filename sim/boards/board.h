// A board: one microcontroller on its machine, and what the board wires to
// it (LEDs, buttons, analog inputs, a serial terminal).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "seam/image.h"
#include "sim/machine/machine.h"

namespace sim {

class Board {
 public:
  virtual ~Board() = default;
  virtual Machine &machine() = 0;
  virtual const char *name() const = 0;
  // Entries of the part's vector table.
  virtual unsigned vector_count() const = 0;
  // The ROM's routines, from the image's list.
  virtual void install_rom(const seam::RomRoutine *list, unsigned count) = 0;
  // User LEDs by LED bit: the pins that light them ("PN1", ...).
  virtual std::vector<std::string> led_pins() const = 0;
  // What a person calls them, in the same order.
  virtual std::vector<std::string> led_names() const { return led_pins(); }
  // Buttons "SW1", "SW2": pressed pulls the pin low. False: no such button.
  virtual bool press(std::string_view /*button*/, bool /*down*/) { return false; }
  virtual bool has_button(std::string_view /*button*/) const { return false; }
  // Contact bounce on every press and release from now on.
  virtual void set_bounce(bool /*on*/) {}
  // Analog input N in volts (0 to 3.3). False: the board has no such input.
  virtual bool set_analog_input(unsigned /*n*/, double /*volts*/) { return false; }
  virtual unsigned analog_inputs() const { return 0; }
};

std::unique_ptr<Board> make_kx5810_eval();
std::unique_ptr<Board> make_kx4420_eval();

}  // namespace sim
