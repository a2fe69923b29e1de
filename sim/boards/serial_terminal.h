// The serial terminal at the end of a board's console line: it watches the
// level of the UART's TX pin and decodes 8-N-1 characters, sampling each
// bit at its centre timed from the falling edge of the start bit. A
// character whose stop bit has been seen goes to Machine::emit_uart.
//
// A frame the line carries whole is read from its description where that
// gives what sampling its waveform would: the terminal idle, no sample on
// an edge, every sample inside the frame, no new start bit after the stop
// bit's sample. The stop bit's sample is then the one event. Otherwise the
// terminal asks for the edges and samples them.
#pragma once

#include <array>
#include <cstdint>

#include "sim/core/serial_frame.h"
#include "sim/machine/machine.h"

namespace sim {

class SerialTerminal : public SerialLineEnd {
 public:
  static constexpr std::uint32_t kDefaultBaud = 115200;
  static constexpr unsigned kDataBits = 8;

  SerialTerminal(Machine &machine, int port, std::uint32_t baud = kDefaultBaud);
  SerialTerminal(const SerialTerminal &) = delete;
  SerialTerminal &operator=(const SerialTerminal &) = delete;

  // SerialLineEnd: the board wires the console line here.
  void line(bool high) override;
  bool frame(const SerialFrame &frame) override;
  void frame_cut() override;

  std::uint32_t baud() const { return baud_; }
  unsigned framing_errors() const { return framing_errors_; }

 private:
  enum class State { kIdle, kReceiving, kWaitIdle };
  static constexpr unsigned kStopSample = kDataBits + 1;  // samples: 0 start bit, 1-8 data, 9 stop bit

  // Where the samples of a character fall in frames of one timing.
  struct Reading {
    std::uint32_t div64 = 0, hz = 0;
    unsigned count = 0;
    bool exact = false;                           // every sample strictly inside a bit of the frame
    std::array<unsigned, kStopSample + 1> bit{};  // the frame's bit each sample sees
    Time stop_sample = 0;                         // the stop bit's sample, from the start
  };

  Time sample_offset(unsigned k) const;
  Time sample_time(unsigned k) const { return start_ + sample_offset(k); }
  const Reading &reading_for(const SerialFrame &frame);
  void catch_up();
  void sample();

  Machine &machine_;
  int port_;
  std::uint32_t baud_;
  Event sample_event_;
  State state_ = State::kIdle;
  bool level_ = true;  // an idle line is high
  Time start_ = 0;     // falling edge of the start bit
  unsigned bit_ = 0;   // next sample
  std::uint8_t byte_ = 0;
  unsigned framing_errors_ = 0;

  // The frame being read from its description, until its end.
  bool reading_ = false;
  SerialFrame frame_;
  std::uint8_t frame_byte_ = 0;  // its data bits as sampled
  bool frame_stop_ = true;       // its stop bit as sampled
  Reading reading_cache_;
};

}  // namespace sim
