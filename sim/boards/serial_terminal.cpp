#include "sim/boards/serial_terminal.h"

#include <cstdio>

namespace sim {

SerialTerminal::SerialTerminal(Machine &machine, int port, std::uint32_t baud)
    : machine_(machine), port_(port), baud_(baud), sample_event_([this] { sample(); }) {}

// Centre of bit k: (k + 1/2) bit times after the start edge.
Time SerialTerminal::sample_offset(unsigned k) const {
  return static_cast<Time>((2ull * k + 1) * kUnitsPerSecond / (2ull * baud_));
}

// ---- the line, edge by edge --------------------------------------------------

void SerialTerminal::line(bool high) {
  catch_up();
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

// ---- whole frames --------------------------------------------------------------

// The timing of a console rarely changes: the last one is kept.
const SerialTerminal::Reading &SerialTerminal::reading_for(const SerialFrame &f) {
  Reading &r = reading_cache_;
  if (r.div64 == f.div64 && r.hz == f.hz && r.count == f.count) return r;
  r = Reading{f.div64, f.hz, f.count, f.count <= SerialFrame::kMaxBits, {}, sample_offset(kStopSample)};
  for (unsigned k = 0; k <= kStopSample && r.exact; ++k) {
    const Time s = sample_offset(k);
    unsigned j = 0;
    while (j < f.count && f.offset(j + 1) < s) ++j;
    // On an edge, the order of two events would decide; past the end, the
    // next character would.
    r.exact = j < f.count && f.offset(j + 1) != s;
    r.bit[k] = j;
  }
  return r;
}

bool SerialTerminal::frame(const SerialFrame &f) {
  catch_up();
  if (state_ != State::kIdle || !level_) return false;
  const Reading &r = reading_for(f);
  // Every sample inside a frame of at most kMaxBits bits: its bits are
  // longer than half the terminal's, and the start sample sees the start bit.
  if (!r.exact) return false;
  for (unsigned j = r.bit[kStopSample] + 1; j < f.count; ++j)
    if (f.level(j - 1) && !f.level(j)) return false;  // a start bit after the stop bit's sample
  std::uint8_t byte = 0;
  for (unsigned k = 1; k <= kDataBits; ++k)
    if (f.level(r.bit[k])) byte |= static_cast<std::uint8_t>(1u << (k - 1));

  // Received up to the stop bit: its sample is the event.
  reading_ = true;
  frame_ = f;
  frame_byte_ = byte;
  frame_stop_ = f.level(r.bit[kStopSample]);
  state_ = State::kReceiving;
  start_ = f.start;
  bit_ = kStopSample;
  byte_ = byte;
  machine_.scheduler().arm(sample_event_, f.start + r.stop_sample);
  return true;
}

void SerialTerminal::frame_cut() { catch_up(); }

// The state sampling the frame's waveform up to now would have left: the
// line's level, the samples taken, the wait for the line to go high.
void SerialTerminal::catch_up() {
  if (!reading_) return;
  reading_ = false;
  const Time now = machine_.now();
  level_ = frame_.level_at(now);
  if (state_ == State::kReceiving) {
    // Samples due by now are taken (the stop bit's only when its event has
    // fired); the others come from the line.
    unsigned k = 0;
    while (k < kStopSample && sample_time(k) <= now) ++k;
    byte_ = k > 1 ? static_cast<std::uint8_t>(frame_byte_ & ((1u << (k - 1)) - 1)) : 0;
    if (k != bit_) {
      bit_ = k;
      machine_.scheduler().arm(sample_event_, sample_time(bit_));
    }
  } else if (state_ == State::kWaitIdle && level_) {
    state_ = State::kIdle;  // the frame went high after its low stop bit
  }
}

// ---- event: the next sample ----------------------------------------------------

void SerialTerminal::sample() {
  if (reading_) level_ = frame_stop_;  // the one sample of a frame read whole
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
      reading_ = false;  // nothing but high levels left in the frame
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
