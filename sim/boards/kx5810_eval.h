// The main evaluation board around its KX5810: four user LEDs, two user
// buttons with optional contact bounce, four analog inputs.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/boards/board.h"
#include "sim/boards/serial_terminal.h"
#include "sim/mcu/kx5810.h"

namespace sim {

class Kx5810Eval : public Board {
 public:
  static constexpr unsigned kLeds = 4;
  static constexpr unsigned kAnalogInputs = 4;

  Kx5810Eval();

  Machine &machine() override { return mcu_.machine(); }
  const char *name() const override { return "kx5810-eval"; }
  const PartTable &part() const override { return mcu_.table(); }
  unsigned vector_count() const override { return Kx5810::kVectorCount; }
  void install_rom(const seam::RomRoutine *list, unsigned count) override { mcu_.install_rom(list, count); }
  std::vector<std::string> led_pins() const override { return {"PN1", "PN0", "PF4", "PF0"}; }
  std::vector<std::string> pins() const override { return part_pins<Kx5810>(); }
  std::vector<std::string> timer_output_pins() const override { return mcu_.timer_output_pins(); }
  bool press(std::string_view button, bool down) override;
  std::vector<std::string> buttons() const override { return {"SW1", "SW2"}; }
  std::vector<std::string> button_pins() const override;
  bool set_analog_input(unsigned n, double volts) override;
  bool set_analog_signal(unsigned n, const AnalogSignal &signal) override;
  unsigned analog_inputs() const override { return kAnalogInputs; }
  std::vector<std::string> analog_input_pins() const override;
  std::vector<std::string> console_pins() const override { return {"PA0", "PA1"}; }

  Kx5810 &mcu() { return mcu_; }
  // 1 while user LED `bit` (0-3) is lit, that is its pin driven high; else 0.
  int led(unsigned bit);
  // Presses and releases bounce: a few fast edges before the contact settles.
  void set_bounce(bool on) { bounce_ = on; }
  // Volts on AIN0-AIN3 (pins PE3, PE2, PE1, PE0) now, clipped to the pin's range.
  double analog_input(unsigned n) {
    return n < kAnalogInputs ? std::clamp(unclipped(ain_[n]), 0.0, kMaxAnalogVolts) : 0.0;
  }
  // The serial terminal on the console line (UART0 transmit, PA1).
  SerialTerminal &terminal() { return terminal_; }

 private:
  struct Button {
    const char *name;
    char port;
    unsigned pin;
    bool down = false;    // where the contact settles
    bool closed = false;  // where the contact is now
    unsigned step = 0;    // bounce step under way
    std::unique_ptr<Event> event;
  };

  struct AnalogInput {
    AnalogSignal signal;
    Time since = 0;        // when it was applied
    bool clipped = false;  // reported once
  };

  void contact(Button &b, bool closed);
  double unclipped(const AnalogInput &in);
  double sample(unsigned n);
  void bounce_step(Button &b);

  Kx5810 mcu_;
  std::array<Button, 2> buttons_;
  std::array<AnalogInput, kAnalogInputs> ain_{};
  bool bounce_ = false;
  SerialTerminal terminal_{mcu_.machine(), 0};
};

}  // namespace sim
