/*
 * Builds what the web page needs to draw a board. describe() copies the facts out of a Board, and
 * json() writes that copy together with a drawing that joins the board's pins to the positions of
 * its layout. The two are matched by index, so the order of the pins decides where they appear.
 * For a board without a layout the drawing is null and the other members still go out.
 */
#include "sim/web/board_description.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/web/board_layout.h"

namespace sim::web {

namespace {

using nlohmann::json;

// nlohmann::json makes an object of a braced list when each element is a pair that starts with a
// string; otherwise it would be an array.
json spot(const Spot &s) { return {{"x", s.x}, {"y", s.y}}; }

// The pads of the headers, each header filled with its groups' pins in
// turn.
json header_pins(const BoardDescription &d, const BoardLayout &layout) {
  json pins = json::array();
  for (const Header &h : layout.headers) {
    // The slot runs on across the groups of one header and starts again at 0 for the next. From y
    // = 10 with a step of 5.5, two console pins land at 10 and 15.5, and AIN0 follows at 21.
    unsigned slot = 0;
    auto pad = [&](const std::string &pin, const std::string &role) {
      pins.push_back(
          {{"pin", pin}, {"role", role}, {"x", h.first.x + slot * h.step_x}, {"y", h.first.y + slot * h.step_y}});
      ++slot;
    };
    for (const PinGroup g : h.groups) {
      // Relies on the receive pin coming first in console_pins.
      if (g == PinGroup::kConsole)
        for (std::size_t i = 0; i < d.console_pins.size(); ++i) pad(d.console_pins[i], i == 0 ? "U0RX" : "U0TX");
      if (g == PinGroup::kAnalog)
        for (std::size_t i = 0; i < d.analog_pins.size(); ++i) pad(d.analog_pins[i], "AIN" + std::to_string(i));
      if (g == PinGroup::kTimer)
        for (const std::string &pin : d.timer_pins) pad(pin, "timer");
    }
  }
  return pins;
}

json drawing(const BoardDescription &d) {
  const BoardLayout *layout = layout_of(d.board);
  if (!layout) return nullptr;
  json leds = json::array();
  // Stops at the shorter of the two lists, so an LED without a position is not drawn. With an RGB
  // LED this list stays empty, and the layout's first LED position goes out as "rgb" instead.
  for (std::size_t i = 0; i < d.led_pins.size() && i < layout->leds.size() && !d.rgb_led; ++i)
    leds.push_back({{"pin", d.led_pins[i]},
                    {"name", d.led_names[i]},
                    {"label", "D" + std::to_string(i + 1)},
                    {"x", layout->leds[i].x},
                    {"y", layout->leds[i].y}});
  json buttons = json::array();
  // A button beyond the end of button_pins is still drawn, with an empty pin name.
  for (std::size_t i = 0; i < d.buttons.size() && i < layout->buttons.size(); ++i)
    buttons.push_back({{"button", d.buttons[i]},
                       {"pin", i < d.button_pins.size() ? d.button_pins[i] : ""},
                       {"x", layout->buttons[i].x},
                       {"y", layout->buttons[i].y}});
  return {{"width", layout->width},
          {"height", layout->height},
          {"part", layout->part},
          {"mcu", {{"x", layout->mcu.x}, {"y", layout->mcu.y}, {"size", layout->mcu_size}}},
          {"usb", spot(layout->usb)},
          {"leds", leds},
          {"rgb", d.rgb_led && !layout->leds.empty() ? spot(layout->leds[0]) : json(nullptr)},
          {"buttons", buttons},
          {"pins", header_pins(d, *layout)}};
}

}  // namespace

bool BoardDescription::has_button(const std::string &name) const {
  return std::find(buttons.begin(), buttons.end(), name) != buttons.end();
}

std::string BoardDescription::json() const {
  // The type is spelled in full because inside this member the plain name json means the function
  // itself.
  nlohmann::json leds = nlohmann::json::array();
  for (std::size_t i = 0; i < led_pins.size(); ++i) leds.push_back({{"pin", led_pins[i]}, {"name", led_names[i]}});
  nlohmann::json keys = nlohmann::json::array();
  // The keys are the digits '1' to '9', so a tenth button is left out of this list; buttons[2]
  // gets "3".
  for (std::size_t i = 0; i < buttons.size() && i < 9; ++i)
    keys.push_back({{"button", buttons[i]}, {"key", std::string(1, static_cast<char>('1' + i))}});
  const nlohmann::json j = {{"image", image},           {"board", board},           {"leds", leds},
                            {"rgb_led", rgb_led},       {"buttons", keys},          {"analog_inputs", analog_inputs},
                            {"max_volts", max_volts},   {"chart_pins", chart_pins}, {"console", console},
                            {"drawing", drawing(*this)}};
  // dump() throws on strings that are not valid UTF-8, the image name included.
  return j.dump();
}

BoardDescription describe(const Board &board, const std::string &image, bool console) {
  BoardDescription d;
  d.image = image;
  d.board = board.name();
  d.led_pins = board.led_pins();
  d.led_names = board.led_names();
  d.rgb_led = board.rgb_led();
  d.buttons = board.buttons();
  d.button_pins = board.button_pins();
  d.analog_inputs = board.analog_inputs();
  d.analog_pins = board.analog_input_pins();
  d.console_pins = board.console_pins();
  d.timer_pins = board.timer_output_pins();
  d.console = console;
  // The chart starts with the LED pins. A timer output that is also an LED pin keeps its LED place
  // and is not added twice.
  d.chart_pins = d.led_pins;
  for (const std::string &pin : d.timer_pins)
    if (std::find(d.chart_pins.begin(), d.chart_pins.end(), pin) == d.chart_pins.end()) d.chart_pins.push_back(pin);
  return d;
}

}  // namespace sim::web
