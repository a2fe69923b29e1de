// Virtual time of the board.
//
// One unit is 1/2.4 GHz: every clock of both boards (16, 25, 80, 120, 400,
// 480 MHz and their dividers) is a whole number of units per cycle, so
// cycle counts convert to time without drift.
#pragma once

#include <cstdint>
#include <limits>

namespace sim {

using Time = std::uint64_t;

constexpr std::uint64_t kUnitsPerSecond = 2'400'000'000ULL;
constexpr Time kNever = std::numeric_limits<Time>::max();

constexpr Time from_ns(std::uint64_t ns) { return ns * 12 / 5; }
constexpr Time from_us(std::uint64_t us) { return from_ns(us * 1000); }
constexpr Time from_ms(std::uint64_t ms) { return from_ns(ms * 1'000'000); }
// t * 5 / 12 without a 128-bit division: t = 12q + r gives 5q + 5r / 12.
constexpr std::uint64_t to_ns(Time t) { return t / 12 * 5 + t % 12 * 5 / 12; }

// Time taken by n cycles of a clock of hz (rounded down to a unit). A clock
// of a whole number of units per cycle needs no 128-bit division.
constexpr Time cycles_to_time(std::uint64_t n, std::uint32_t hz) {
  if (kUnitsPerSecond % hz == 0) return n * (kUnitsPerSecond / hz);
  return static_cast<Time>(static_cast<unsigned __int128>(n) * kUnitsPerSecond / hz);
}
// Whole cycles of a clock of hz that fit in t.
constexpr std::uint64_t time_to_cycles(Time t, std::uint32_t hz) {
  if (kUnitsPerSecond % hz == 0) return t / (kUnitsPerSecond / hz);
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(t) * hz / kUnitsPerSecond);
}

}  // namespace sim
