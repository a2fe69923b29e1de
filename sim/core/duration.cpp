#include "sim/core/duration.h"

#include <algorithm>

namespace sim {

std::optional<Time> parse_duration(const std::string &text, std::string *why) {
  static const struct {
    const char *suffix;
    int digits;  // decimal places of a nanosecond in the unit
  } units[] = {{"ns", 0}, {"us", 3}, {"ms", 6}, {"s", 9}};
  auto refuse = [&](const char *what) -> std::optional<Time> {
    if (why) *why = "'" + text + "' " + what;
    return std::nullopt;
  };
  for (const auto &u : units) {
    const std::string suffix = u.suffix;
    if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    // Digits with an optional point, read exactly: "ms" also ends in "s",
    // so the number part must be a number on its own.
    const std::string number = text.substr(0, text.size() - suffix.size());
    const auto point = number.find('.');
    const std::string whole = number.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (whole.size() + fraction.size() == 0 || !std::all_of(whole.begin(), whole.end(), digit) ||
        !std::all_of(fraction.begin(), fraction.end(), digit))
      continue;
    // Whole nanoseconds, rounded to the nearest; a time shorter than one
    // that is not 0 would silently become 0.
    const std::size_t places = static_cast<std::size_t>(u.digits);
    unsigned __int128 ns = 0;
    for (char c : whole) {
      ns = ns * 10 + static_cast<unsigned>(c - '0');
      if (ns > kMaxDurationNs) return refuse("is longer than 1000000s, the longest run");
    }
    for (std::size_t i = 0; i < places; ++i) ns = ns * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    if (ns == 0 && number.find_first_of("123456789") != std::string::npos)
      return refuse("is shorter than 1ns, the finest step");
    if (fraction.size() > places && fraction[places] >= '5') ++ns;
    if (ns > kMaxDurationNs) return refuse("is longer than 1000000s, the longest run");
    return from_ns(static_cast<std::uint64_t>(ns));
  }
  return refuse("is not a duration such as 500ms, 2s or 1500us");
}

}  // namespace sim
