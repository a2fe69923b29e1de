/*
 * Copies what the page needs out of the board once, in describe(), and later answers from that
 * copy alone: json() writes it out and has_button() searches its button list.
 */
#include "sim/web/board_description.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sim::web {

bool BoardDescription::has_button(const std::string &name) const {
  return std::find(buttons.begin(), buttons.end(), name) != buttons.end();
}

std::string BoardDescription::json() const {
  nlohmann::json leds = nlohmann::json::array();
  // Names are looked up by the pin's index, so both lists must have the same length and order.
  for (std::size_t i = 0; i < led_pins.size(); ++i) leds.push_back({{"pin", led_pins[i]}, {"name", led_names[i]}});
  nlohmann::json keys = nlohmann::json::array();
  // Keys are single digits: buttons[8] gets '9', and a tenth button gets no entry here although
  // has_button() still accepts it.
  for (std::size_t i = 0; i < buttons.size() && i < 9; ++i)
    keys.push_back({{"button", buttons[i]}, {"key", std::string(1, static_cast<char>('1' + i))}});
  const nlohmann::json j = {{"image", image},         {"board", board},          {"leds", leds},
                            {"rgb_led", rgb_led},     {"buttons", keys},         {"analog_inputs", analog_inputs},
                            {"max_volts", max_volts}, {"chart_pins", chart_pins}};
  return j.dump();
}

BoardDescription describe(const Board &board, const std::string &image) {
  BoardDescription d;
  d.image = image;
  d.board = board.name();
  d.led_pins = board.led_pins();
  d.led_names = board.led_names();
  d.rgb_led = board.rgb_led();
  d.buttons = board.buttons();
  d.analog_inputs = board.analog_inputs();
  d.chart_pins = d.led_pins;
  // A timer output that is also an LED pin is already in the list and must not be charted twice.
  for (const std::string &pin : board.timer_output_pins())
    if (std::find(d.chart_pins.begin(), d.chart_pins.end(), pin) == d.chart_pins.end()) d.chart_pins.push_back(pin);
  return d;
}

}  // namespace sim::web
