// A GPIO port: data window, direction, pin interrupts, alternate functions
// and their multiplexing, pads, pulls, digital and analog enable, and the
// lock and commit protection of some pins. What the pins do outside goes
// through the wiring: the level of each pin the port drives, the port's
// interrupt line. Peripherals feed their pin signals in; the board sets the
// levels that outside parts put on undriven pins.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "regs/gpio.h"
#include "regs/memmap.h"
#include "sim/core/bus.h"
#include "sim/core/pulse_source.h"
#include "sim/core/register_block.h"
#include "sim/core/serial_frame.h"
#include "sim/machine/machine.h"

namespace sim {

class GpioPort : public Device {
 public:
  static constexpr std::uint32_t kSize = PERIPH_BLOCK_SIZE;
  static constexpr unsigned kPins = GPIO_PORT_PINS;
  static constexpr unsigned kFunctions = 16;

  struct Config {
    char letter;          // 'A' ... 'T'
    std::uint32_t base;   // first (peripheral-bus) address, for reports
    std::uint8_t locked;  // pins whose protected settings need the commit register
    bool kx5810;          // the 12 mA, wake and drive-extension registers exist
  };

  GpioPort(Machine &machine, Config config);

  // Wiring.
  std::function<void(bool high)> on_irq;                    // the port's interrupt line
  std::function<void(unsigned pin, bool level)> on_output;  // a driven pin changed level
  // A driven pin is about to carry a whole serial frame: true when nothing
  // outside needs its edges.
  std::function<bool(unsigned pin, const SerialFrame &)> on_output_frame;
  // The frame a pin carried whole stops here; its level changes reach
  // on_output again.
  std::function<void(unsigned pin)> on_output_frame_cut;
  // A driven pin is about to carry a peripheral's pulses: true when nothing
  // outside needs its edges.
  std::function<bool(unsigned pin)> on_output_pulses;

  // The outside world: a level an outside part puts on the pin, or nothing.
  void set_external(unsigned pin, std::optional<bool> level);
  // A peripheral's signal for `function` on this pin (its port-control
  // number): a level, or nothing when the peripheral does not drive it. It
  // reaches the pin only while the pin is digital, alternate function and
  // muxed to that function.
  void drive_alternate(unsigned pin, unsigned function, std::optional<bool> level);
  // A peripheral's serial character for `function` on this pin, whole. True:
  // the pin carries it without an event per edge, and asks `source` for
  // the levels one by one if that stops being enough; false: the
  // peripheral drives its levels through drive_alternate. A pin that shows
  // the frame takes it only while its own edge detection has nothing left
  // to see (its raw interrupt status is set) and on_output_frame agrees.
  bool drive_alternate_frame(unsigned pin, unsigned function, const SerialFrame &frame, SerialTransmitter &source);
  // A peripheral's output for `function` on this pin that changes as time
  // passes, told once. True: the pin takes its level from `source` when
  // asked, until the peripheral drives the pin through drive_alternate
  // again, and asks `source` for the edges if that stops being enough;
  // false: the peripheral drives its levels through drive_alternate. As for
  // a frame, a pin that shows the pulses takes them only while its edge
  // detection has nothing left to see and on_output_pulses agrees.
  bool drive_alternate_pulses(unsigned pin, unsigned function, PulseSource &source);
  // The outside needs every edge of `pin` from now on (a frame or pulses).
  void cut_frame(unsigned pin);
  bool carries_frame(unsigned pin) const { return pin < kPins && (((framed_ | pulsed_) >> pin) & 1); }

  // Pins as seen from outside.
  bool level(unsigned pin) const;                  // resolved level
  std::optional<bool> driven(unsigned pin) const;  // level the port drives, or nothing
  bool analog(unsigned pin) const;                 // analog mode and digital function off
  unsigned function(unsigned pin) const;           // port-control number while alternate, else 0
  bool irq_line() const { return irq_line_; }
  const std::string &pin_name(unsigned pin) const { return names_.at(pin); }  // "PN1"
  char letter() const { return config_.letter; }

  // Device
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;
  Time steady_until(std::uint32_t offset) const override;  // a pin carrying a frame or pulses changes on its own

  void reset();

 private:
  struct RegisterMap;  // the register table, in gpio.cpp

  // A frame a pin carries whole: the pin's level while it is muxed to the
  // frame's function, until the frame's end.
  struct CarriedFrame {
    SerialFrame frame;
    Time end = 0;
    unsigned function = 0;
    SerialTransmitter *source = nullptr;
    bool shown = false;  // on the pin, and the outside took it
  };
  // Pulses a pin carries: the pin's level while it is muxed to their
  // function, until their peripheral drives the pin again.
  struct CarriedPulses {
    unsigned function = 0;
    PulseSource *source = nullptr;
    bool shown = false;  // on the pin, and the outside took them
  };

  void update();
  void settle();
  void check_frames();
  void cut(unsigned pin);
  void cut_pulses(unsigned pin);
  bool shows(unsigned pin, unsigned function) const;
  std::uint8_t digital_inputs() const;
  void write_protected(const Register<GpioPort> &r, std::uint32_t value, std::uint32_t offset);

  Machine &machine_;
  Config config_;
  RegisterBlock block_;
  std::span<const Register<GpioPort>> map_;  // the registers this part's ports have
  std::array<std::string, kPins> names_;

  // Registers.
  std::uint32_t dir_ = 0, is_ = 0, ibe_ = 0, iev_ = 0, im_ = 0, ris_ = 0, afsel_ = 0, dr2r_ = 0, dr4r_ = 0, dr8r_ = 0,
                odr_ = 0, pur_ = 0, pdr_ = 0, slr_ = 0, den_ = 0, cr_ = 0, amsel_ = 0, pctl_ = 0, si_ = 0, dr12r_ = 0,
                wakepen_ = 0, wakelvl_ = 0, wakestat_ = 0, pc_ = 0;
  std::uint8_t data_ = 0;  // output latch of the data register
  bool locked_ = true;     // lock register: the commit register refuses writes

  std::array<std::optional<bool>, kPins> external_{};
  std::array<std::array<std::optional<bool>, kFunctions>, kPins> alternate_{};

  std::uint8_t last_inputs_ = 0;
  std::array<int, kPins> emitted_{};  // last level sent to on_output, -1 none
  std::array<CarriedFrame, kPins> frames_{};
  std::uint8_t framed_ = 0;  // pins with a frame in flight
  std::array<CarriedPulses, kPins> pulses_{};
  std::uint8_t pulsed_ = 0;  // pins carrying pulses
  bool irq_line_ = false;
};

// Asked at every conversion of an ADC input.
inline bool GpioPort::analog(unsigned pin) const { return ((amsel_ & ~den_) >> pin) & 1; }

}  // namespace sim
