// The RGB evaluation board around its KX4420.
#include "sim/boards/kx4420_eval.h"

#include <memory>

namespace sim {

namespace {
// Indexed by LED bit, so the order must match led_pins() and the colour masks.
constexpr unsigned kLedPins[Kx4420Eval::kLeds] = {1, 2, 3};  // port F: red, blue, green
}  // namespace

int Kx4420Eval::led(unsigned bit) {
  if (bit >= kLeds) return 0;
  // An empty level counts as unlit, just like a low one.
  const auto level = mcu_.gpio('F').driven(kLedPins[bit]);
  return level && *level ? 1 : 0;
}

unsigned Kx4420Eval::colour() {
  unsigned mask = 0;
  for (unsigned bit = 0; bit < kLeds; ++bit) mask |= static_cast<unsigned>(led(bit)) << bit;
  return mask;
}

const char *Kx4420Eval::colour_name(unsigned mask) {
  static constexpr const char *kNames[] = {"off", "red", "blue", "magenta", "green", "yellow", "cyan", "white"};
  // Masking keeps the index inside the eight names; red and green lit give 1 | 4 = 5, "yellow".
  return kNames[mask & 7];
}

std::unique_ptr<Board> make_kx4420_eval() { return std::make_unique<Kx4420Eval>(); }

}  // namespace sim
