// What the page draws, taken from the board the run uses: its LEDs (or
// RGB LED), buttons and the keys that press them, analog inputs, the pins
// the strip chart follows, whether the image uses the console, and the
// board as seen from above (its layout, with the board's own pins). The
// server's threads read it only.
#pragma once

#include <string>
#include <vector>

#include "sim/boards/board.h"

namespace sim::web {

struct BoardDescription {
  std::string image, board;
  std::vector<std::string> led_pins, led_names;
  bool rgb_led = false;
  std::vector<std::string> buttons;  // the key of buttons[i] is '1' + i
  std::vector<std::string> button_pins;
  unsigned analog_inputs = 0;
  std::vector<std::string> analog_pins;
  std::vector<std::string> console_pins;  // receive, transmit
  std::vector<std::string> timer_pins;
  double max_volts = Board::kMaxAnalogVolts;
  std::vector<std::string> chart_pins;  // the LEDs', then the timers' outputs
  bool console = true;                  // the image sends on the console

  bool has_button(const std::string &name) const;
  std::string json() const;
};

BoardDescription describe(const Board &board, const std::string &image, bool console);

}  // namespace sim::web
