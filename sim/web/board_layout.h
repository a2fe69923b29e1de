// Where a board's parts sit, seen from above, in millimetres from its top
// left corner: what the page draws. Which pins there are comes from the
// board itself; a layout says only where each kind of part goes, so that
// every image of a board is drawn the same way.
#pragma once

#include <string_view>
#include <vector>

namespace sim::web {

struct Spot {
  double x, y;
};

// The pins the board's pin headers bring out.
enum class PinGroup { kConsole, kAnalog, kTimer };

// A row of pads from `first`, one every `step` along x or y.
struct Header {
  Spot first;
  double step_x, step_y;
  std::vector<PinGroup> groups;  // in this order
};

struct BoardLayout {
  double width, height;
  const char *part;  // the microcontroller's marking
  Spot mcu;          // its centre
  double mcu_size;
  Spot usb;                   // the debug connector's centre, on an edge
  std::vector<Spot> leds;     // user LED i; for an RGB LED, its one spot
  std::vector<Spot> buttons;  // user button i
  std::vector<Header> headers;
};

// The board's layout; nullptr for a board the page does not know.
const BoardLayout *layout_of(std::string_view board);

}  // namespace sim::web
