// What the runner writes: the trace (JSON Lines), the raw console bytes,
// a VCD waveform of the pins, and the view for a person at a terminal.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sim/machine/machine.h"

namespace sim::runner {

// Opens a file for writing; nullptr and an error line when it cannot.
std::FILE *open_output(const std::string &path, std::string &error);

class TraceWriter : public Listener {
 public:
  explicit TraceWriter(std::FILE *out) : out_(out) {}
  void pin_changed(Time t, std::string_view pin, int level) override;
  void uart_byte(Time t, int port, std::uint8_t byte) override;
  void stopped(Time t, std::string_view where) override;
  void diagnostic(Time t, std::string_view text) override;
  void end(Time t);

 private:
  std::FILE *out_;
};

class ConsoleWriter : public Listener {
 public:
  explicit ConsoleWriter(std::FILE *out) : out_(out) {}
  void uart_byte(Time, int port, std::uint8_t byte) override;

 private:
  std::FILE *out_;
};

// Keeps every change and writes the waveform at the end, when every pin
// that ever changed is known for the header.
class VcdWriter : public Listener {
 public:
  explicit VcdWriter(std::FILE *out) : out_(out) {}
  void pin_changed(Time t, std::string_view pin, int level) override;
  void finish(Time end);

 private:
  struct Change {
    Time t;
    int pin;
    int level;
  };
  std::FILE *out_;
  std::map<std::string, int, std::less<>> ids_;
  std::vector<Change> changes_;
};

// Console text as a serial terminal shows it, and a stamped line with every
// LED whenever they change; changes within a few microseconds (one driver
// call after another) share a line.
class PersonView : public Listener {
 public:
  PersonView(std::FILE *out, std::vector<std::string> led_pins, std::vector<std::string> led_names)
      : out_(out), leds_(std::move(led_pins)), names_(std::move(led_names)), lit_(leds_.size(), 0) {}
  void pin_changed(Time t, std::string_view pin, int level) override;
  void uart_byte(Time t, int port, std::uint8_t byte) override;
  void stopped(Time t, std::string_view where) override;
  void diagnostic(Time t, std::string_view text) override;
  void finish() { flush_leds(); }

 private:
  static constexpr Time kSameMoment = from_us(20);
  void line_start();
  void flush_leds();
  void flush_leds_before(Time t);
  std::FILE *out_;
  std::vector<std::string> leds_, names_;
  std::vector<int> lit_;
  bool leds_pending_ = false;
  Time leds_changed_ = 0;
  bool at_line_start_ = true;
};

std::string format_time(Time t);  // "   1.250000 s"

}  // namespace sim::runner
