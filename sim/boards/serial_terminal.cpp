#include "sim/boards/serial_terminal.h"

#include <cstdio>

namespace sim {

SerialTerminal::SerialTerminal(Machine &machine, int port, std::uint32_t baud)
    : machine_(machine), port_(port), baud_(baud), sample_event_([this] { sample(); }) {}

// Centre of bit k: (k + 1/2) bit times after the start edge.
Time SerialTerminal::sample_time(unsigned k) const {
  return start_ + static_cast<Time>((2ull * k + 1) * kUnitsPerSecond / (2ull * baud_));
}

void SerialTerminal::line(bool high) {
  const bool falling = level_ && !high;
  level_ = high;
  if (state_ == State::kWaitIdle && high) state_ = State::kIdle;
  if (state_ == State::kIdle && falling) {
    state_ = State::kReceiving;
    start_ = machine_.now();
    bit_ = 0;
    byte_ = 0;
    machine_.scheduler().arm(sample_event_, sample_time(0));
  }
}

void SerialTerminal::sample() {
  if (bit_ == 0) {
    // A glitch shorter than half a bit is no start bit.
    if (level_) {
      state_ = State::kIdle;
      return;
    }
  } else if (bit_ <= kDataBits) {
    if (level_) byte_ |= static_cast<std::uint8_t>(1u << (bit_ - 1));
  } else {
    if (level_) {
      state_ = State::kIdle;
      machine_.emit_uart(port_, byte_);
    } else {
      ++framing_errors_;
      char text[96];
      std::snprintf(text, sizeof text, "serial terminal %d: framing error (stop bit low) at %u baud", port_, baud_);
      machine_.report(text);
      state_ = State::kWaitIdle;
    }
    return;
  }
  ++bit_;
  machine_.scheduler().arm(sample_event_, sample_time(bit_));
}

}  // namespace sim
