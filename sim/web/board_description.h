// What the page draws, taken from the board the run uses: its LEDs (or
// RGB LED), buttons and the keys that press them, analog inputs, and the
// pins the strip chart follows. The server's threads read it only.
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
  unsigned analog_inputs = 0;
  double max_volts = Board::kMaxAnalogVolts;
  std::vector<std::string> chart_pins;  // the LEDs', then the timers' outputs

  bool has_button(const std::string &name) const;
  std::string json() const;
};

BoardDescription describe(const Board &board, const std::string &image);

}  // namespace sim::web
