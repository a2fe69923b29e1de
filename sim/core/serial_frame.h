// A character on a serial line as its transmitter times it, told to the
// line at once instead of one level change per bit. The line's waveform is
// still exact: edge k (the start of bit k, the start bit being bit 0) lies
// k bit times after the start, a bit time being div64 / 64 x 16 clocks of
// the baud clock, rounded down to a unit from the start; after the last
// bit the line is high until the next character. Whoever needs the edges
// can still have them: the transmitter then drives the rest of the
// character level by level, with the events it would have had anyway.
#pragma once

#include <cstdint>

#include "sim/core/time.h"

namespace sim {

struct SerialFrame {
  static constexpr unsigned kMaxBits = 13;  // start, 8 data, parity, 2 stop bits, and a margin

  Time start = 0;
  std::uint32_t bits = 0;   // bit k is the level of bit k, LSB first
  unsigned count = 0;       // bits of the character, stop bits included
  std::uint32_t div64 = 0;  // baud divisor in 1/64, as it was at the start
  std::uint32_t hz = 0;     // baud clock, as it was at the start

  // Time from the start to edge k; k == count is the end of the last stop
  // bit. The product stays below 2^58 for any divisor and k <= kMaxBits.
  Time offset(unsigned k) const { return static_cast<Time>(std::uint64_t{k} * div64 * kUnitsPerSecond / (4ull * hz)); }
  Time edge(unsigned k) const { return start + offset(k); }
  Time end() const { return edge(count); }
  bool level(unsigned k) const { return k >= count || ((bits >> k) & 1); }
  // The bit on the line at t (from start to end), count from the end on:
  // every edge at or before t has happened.
  unsigned bit_at(Time t) const {
    unsigned k = 0;
    while (k < count && edge(k + 1) <= t) ++k;
    return k;
  }
  bool level_at(Time t) const { return t < start || level(bit_at(t)); }
};

// The transmitter of a frame a line took whole: from now on the line needs
// every level change of the rest of the character.
class SerialTransmitter {
 public:
  virtual void drive_bit_by_bit() = 0;

 protected:
  ~SerialTransmitter() = default;
};

// What listens at the far end of a line (a serial terminal).
class SerialLineEnd {
 public:
  // The line's level changed now.
  virtual void line(bool high) = 0;
  // The line carries this frame from now on. True: the far end reads it
  // from the description and needs none of its edges.
  virtual bool frame(const SerialFrame &frame) = 0;
  // The frame it took stops here: the line's level at every moment from
  // now on comes through line().
  virtual void frame_cut() = 0;

 protected:
  ~SerialLineEnd() = default;
};

}  // namespace sim
