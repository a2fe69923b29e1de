// The RGB evaluation board around its KX4420: one RGB LED, its red, blue
// and green elements on PF1, PF2 and PF3, each lit while its pin is high.
#pragma once

#include <string>
#include <vector>

#include "sim/boards/board.h"
#include "sim/mcu/kx4420.h"

namespace sim {

class Kx4420Eval : public Board {
 public:
  static constexpr unsigned kLeds = 3;  // LED bits: 0 red, 1 blue, 2 green

  Machine &machine() override { return mcu_.machine(); }
  const char *name() const override { return "kx4420-eval"; }
  const PartTable &part() const override { return mcu_.table(); }
  unsigned vector_count() const override { return Kx4420::kVectorCount; }
  void install_rom(const seam::RomRoutine *list, unsigned count) override { mcu_.install_rom(list, count); }
  std::vector<std::string> led_pins() const override { return {"PF1", "PF2", "PF3"}; }
  std::vector<std::string> led_names() const override { return {"red", "blue", "green"}; }
  std::vector<std::string> pins() const override { return part_pins<Kx4420>(); }
  bool rgb_led() const override { return true; }
  std::vector<std::string> timer_output_pins() const override { return mcu_.timer_output_pins(); }
  std::vector<std::string> console_pins() const override { return {"PA0", "PA1"}; }

  Kx4420 &mcu() { return mcu_; }
  // 1 while element `bit` is lit, that is its pin driven high; else 0.
  int led(unsigned bit);
  // The lit elements: bit 0 red, bit 1 blue, bit 2 green.
  unsigned colour();
  // "off", "red", "blue", "magenta", "green", "yellow", "cyan" or "white".
  static const char *colour_name(unsigned mask);

 private:
  Kx4420 mcu_;
};

}  // namespace sim
