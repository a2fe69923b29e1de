// Virtual durations as a person writes them: "500ms", "1.5s", "250ns".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/core/time.h"

namespace sim {

// The longest duration a run or a step may be given.
constexpr std::uint64_t kMaxDurationNs = 1'000'000'000'000'000ULL;

// Parses a virtual duration: a decimal number with ns, us, ms or s ("500ms",
// "1.5s"), to the nearest nanosecond, 0 or from 1ns to kMaxDurationNs.
// Otherwise returns nothing and, if asked, says why ("'0.5ns' is shorter
// than 1ns, the finest step").
std::optional<Time> parse_duration(const std::string &text, std::string *why = nullptr);

}  // namespace sim
