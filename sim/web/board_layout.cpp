#include "sim/web/board_layout.h"

namespace sim::web {

namespace {

// The main board, wider than high: the debug connector on the top edge,
// the part in the middle, the four user LEDs in a row below it, a button
// in each bottom corner, and a pin header down each side.
const BoardLayout kKx5810Eval{
    .width = 110,
    .height = 64,
    .part = "KX5810",
    .mcu = {55, 28},
    .mcu_size = 18,
    .usb = {55, 4},
    .leds = {{40, 48}, {50, 48}, {60, 48}, {70, 48}},
    .buttons = {{14, 54}, {96, 54}},
    .headers = {{{7, 10}, 0, 5.5, {PinGroup::kConsole, PinGroup::kAnalog}}, {{103, 10}, 0, 5.5, {PinGroup::kTimer}}},
};

// The RGB board, higher than wide: the connector on top, the part in the
// middle, the RGB LED below it to the right, a header down the left side.
const BoardLayout kKx4420Eval{
    .width = 54,
    .height = 84,
    .part = "KX4420",
    .mcu = {29, 36},
    .mcu_size = 14,
    .usb = {29, 4},
    .leds = {{40, 62}},
    .buttons = {},
    .headers = {{{7, 14}, 0, 5.5, {PinGroup::kConsole, PinGroup::kTimer}}},
};

}  // namespace

const BoardLayout *layout_of(std::string_view board) {
  if (board == "kx5810-eval") return &kKx5810Eval;
  if (board == "kx4420-eval") return &kKx4420Eval;
  return nullptr;
}

}  // namespace sim::web
