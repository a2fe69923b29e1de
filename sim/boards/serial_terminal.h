// The serial terminal at the end of a board's console line: it watches the
// level of the UART's TX pin and decodes 8-N-1 characters, sampling each
// bit at its centre timed from the falling edge of the start bit. A
// character whose stop bit has been seen goes to Machine::emit_uart.
#pragma once

#include <cstdint>

#include "sim/machine/machine.h"

namespace sim {

class SerialTerminal {
 public:
  static constexpr std::uint32_t kDefaultBaud = 115200;
  static constexpr unsigned kDataBits = 8;

  SerialTerminal(Machine &machine, int port, std::uint32_t baud = kDefaultBaud);
  SerialTerminal(const SerialTerminal &) = delete;
  SerialTerminal &operator=(const SerialTerminal &) = delete;

  // The line's level changed; the board calls this on every change.
  void line(bool high);

  std::uint32_t baud() const { return baud_; }
  unsigned framing_errors() const { return framing_errors_; }

 private:
  enum class State { kIdle, kReceiving, kWaitIdle };

  Time sample_time(unsigned k) const;
  void sample();

  Machine &machine_;
  int port_;
  std::uint32_t baud_;
  Event sample_event_;
  State state_ = State::kIdle;
  bool level_ = true;  // an idle line is high
  Time start_ = 0;     // falling edge of the start bit
  unsigned bit_ = 0;   // next sample: 0 start bit, 1-8 data, 9 stop bit
  std::uint8_t byte_ = 0;
  unsigned framing_errors_ = 0;
};

}  // namespace sim
