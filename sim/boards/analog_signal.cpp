/*
 * Turns the text of a SIGNAL into a shape with its numbers, then answers what voltage that shape
 * has at a given time. Parsing does the checking and unit conversion up front: a capture is read
 * into rows counted in nanoseconds and a ramp's duration becomes nanoseconds too. Evaluation then
 * relies on those checks and depends on nothing but the stored fields and the time asked for, so
 * instants may be sampled in any order. Problems travel back as one line of text, an empty string
 * meaning success.
 */
#include "sim/boards/analog_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "sim/core/duration.h"

namespace sim {

namespace {

// Bounds a plain steady voltage only; waveforms and captures may go beyond it. Equal to
// Board::kMaxAnalogVolts, at which the board clips, so the two must change together.
constexpr double kMaxVolts = 3.3;
// A capture's file is read whole before the run: a bound on its size.
constexpr std::uintmax_t kMaxCaptureBytes = 64u << 20;

// Stricter than strtod, which skips leading blanks and takes hex, "inf" and "nan". The whole text
// must be used up: "1.5V" gives nothing, "1e3" gives 1000, and "1e999" overflows to infinity and
// is refused.
std::optional<double> number(const std::string &text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || text.find_first_of("xXnNiI") != std::string::npos)
    return std::nullopt;
  return v;
}

// Empty parts are kept: "a,,b" gives three. Empty text gives one empty part, so callers may read
// element 0 unchecked.
std::vector<std::string> split(const std::string &text, char by) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(by, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Double quotes go as well as blanks, so a quoted CSV cell "0.5" still reads as a number.
std::string trim(const std::string &s) {
  const auto first = s.find_first_not_of(" \t\r\"");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\"") - first + 1);
}

// A well-mixed 64-bit value of a 64-bit one (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t z) {
  // Without this addition an input of 0 would come out as 0, and 0 is the first instant of any
  // signal.
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// In (0, 1]: never 0, whose logarithm Box-Muller cannot take.
double unit(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 1.0) * 0x1p-53; }

// Cycles of a frequency done at `ns`, the whole ones dropped.
double cycle_fraction(double hz, std::uint64_t ns) {
  // Dropping whole cycles keeps the angle small for the sine: 1000 Hz at 250000 ns is 0.25, and so
  // is 1000 Hz at 1250000 ns.
  const double cycles = hz * (static_cast<double>(ns) / 1e9);
  return cycles - std::floor(cycles);
}

}  // namespace

// The volts are kept in full, but the description has the stream's default six significant digits:
// 1.23456789 reads "1.23457". The range is left to the caller.
AnalogSignal AnalogSignal::constant(double volts) {
  AnalogSignal s;
  s.a_ = volts;
  std::ostringstream text;
  text << volts;
  s.description_ = text.str();
  return s;
}

double AnalogSignal::at(std::uint64_t ns) const {
  switch (shape_) {
    case Shape::kConstant: return a_;
    case Shape::kSine:
      return a_ + b_ * std::sin(2 * std::numbers::pi * cycle_fraction(c_, ns) + d_ * std::numbers::pi / 180);
    // The cycle opens high. The fraction stays below 1, so a duty of 1 is high throughout and a
    // duty of 0 is low throughout.
    case Shape::kSquare: return cycle_fraction(c_, ns) < d_ ? b_ : a_;
    case Shape::kTriangle: {
      const double f = cycle_fraction(c_, ns);
      // Rises for half a cycle, then falls. From 0 to 3 V, a fraction of 0.25 gives 1.5 V on the
      // way up and 0.75 gives 1.5 V on the way down.
      return f < 0.5 ? a_ + (b_ - a_) * 2 * f : b_ - (b_ - a_) * (2 * f - 1);
    }
    // c_ is in nanoseconds here, as the parser stores it. Testing for the end first also means the
    // division is reached only when c_ is above 0.
    case Shape::kRamp: return static_cast<double>(ns) >= c_ ? b_ : a_ + (b_ - a_) * (static_cast<double>(ns) / c_);
    case Shape::kNoise: {
      // A value of the seed and the instant alone: the same run gives the
      // same samples however often or seldom the input is read.
      const std::uint64_t h = mix(seed_ ^ mix(ns));
      // Box-Muller takes two uniform values; hashing h again supplies the second without keeping
      // any state between calls.
      const double r = std::sqrt(-2 * std::log(unit(h))), angle = 2 * std::numbers::pi * unit(mix(h));
      return a_ + b_ * r * std::cos(angle);
    }
    case Shape::kRecorded: return recorded_at(ns);
  }
  return 0;
}

// Needs at least one row, in rising order for the binary search; read_capture refuses files that
// would break either.
double AnalogSignal::recorded_at(std::uint64_t ns) const {
  if (period_ns_) ns %= period_ns_;
  // The last row at or before `ns`; before the first row, the first holds.
  const auto after =
      std::upper_bound(samples_.begin(), samples_.end(), ns, [](std::uint64_t t, const Sample &s) { return t < s.ns; });
  // Also what makes after[-1] below valid. Among rows with the same time the search passes them
  // all, so the last one counts.
  if (after == samples_.begin()) return samples_.front().volts;
  const Sample &row = after[-1];
  if (!linear_) return row.volts;
  // A repeated capture runs from its last row back to its first.
  const Sample next = after != samples_.end() ? *after : period_ns_ ? Sample{period_ns_, samples_.front().volts} : row;
  // Past the last row of a capture that does not repeat, next is row itself, and the division
  // below would be 0 by 0.
  if (next.ns == row.ns) return row.volts;
  // Rows of 1 V at 0 ns and 3 V at 1000 ns give, at 250 ns, a fraction of 0.25 and so 1.5 V.
  const double f = static_cast<double>(ns - row.ns) / static_cast<double>(next.ns - row.ns);
  return row.volts + (next.volts - row.volts) * f;
}

namespace {

// Rows of "time,volts" (seconds; a comma, semicolon or tab between), after
// any header lines; further columns are left. Times count from the first row.
std::string read_capture(const std::string &path, std::vector<std::pair<double, double>> &rows) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "'" + path + "' is not a file that can be read";
  if (std::filesystem::file_size(path, ec) > kMaxCaptureBytes) return "'" + path + "' is larger than 64 MiB";
  std::ifstream in(path);
  if (!in) return "'" + path + "' cannot be opened";
  std::string line;
  // Blank and header lines count too, so the number in a message is the line's place in the file.
  for (unsigned n = 1; std::getline(in, line); ++n) {
    std::replace(line.begin(), line.end(), ';', ',');
    std::replace(line.begin(), line.end(), '\t', ',');
    if (trim(line).empty()) continue;
    const std::vector<std::string> cells = split(line, ',');
    const std::optional<double> t = number(trim(cells[0]));
    std::optional<double> v;
    if (cells.size() > 1) v = number(trim(cells[1]));
    const std::string where = path + " line " + std::to_string(n) + ": ";
    // Only a first cell that is no number makes a header, and only before the first row.
    // "0.1,volts" is an error even at the top.
    if (!t && rows.empty()) continue;  // a header
    if (!t || !v) return where + "'" + trim(line) + "' is not a time and a voltage";
    // Equal times pass, which lets a capture hold a vertical step.
    if (!rows.empty() && *t < rows.back().first) return where + "the time goes backwards";
    rows.emplace_back(*t, *v);
  }
  if (rows.empty()) return "'" + path + "' holds no rows of time and volts";
  return {};
}

// Takes options off the right end, in either order, until a word is neither. A colon inside the
// path therefore survives: "a:b.csv:linear" leaves "a:b.csv". A misspelt option stays in the path
// and shows up as a file that is not found.
std::string parse_file(const std::string &rest, std::vector<std::pair<double, double>> &rows, bool &linear,
                       bool &repeat) {
  std::string path = rest;
  for (;;) {
    const auto colon = path.rfind(':');
    if (colon == std::string::npos) break;
    const std::string word = path.substr(colon + 1);
    if (word == "linear")
      linear = true;
    else if (word == "repeat")
      repeat = true;
    else
      break;
    path.resize(colon);
  }
  if (path.empty()) return "'file:' needs a PATH";
  return read_capture(path, rows);
}

}  // namespace

std::optional<AnalogSignal> parse_analog_signal(const std::string &description, std::string &why, bool files) {
  AnalogSignal s;
  s.description_ = description;
  const auto colon = description.find(':');
  if (colon == std::string::npos) {
    const auto v = number(description);
    // No sign: a voltage is 0 V or more.
    if (!v || description[0] == '+' || description[0] == '-' || *v > kMaxVolts) {
      why = "voltage '" + description + "' is not from 0 to 3.3 V";
      return std::nullopt;
    }
    s.a_ = *v;
    return s;
  }
  const std::string shape = description.substr(0, colon), args = description.substr(colon + 1);
  if (shape == "file") {
    if (!files) {
      why = "'file:' signals are read from the command line and scenario files only";
      return std::nullopt;
    }
    std::vector<std::pair<double, double>> rows;
    bool linear = false, repeat = false;
    if (why = parse_file(args, rows, linear, repeat); !why.empty()) return std::nullopt;
    s.shape_ = AnalogSignal::Shape::kRecorded;
    s.linear_ = linear;
    // Seconds become nanoseconds from the first row: times 5.000 and 5.001 are stored as 0 and
    // 1000000.
    for (const auto &[t, v] : rows)
      s.samples_.push_back({static_cast<std::uint64_t>(std::llround((t - rows.front().first) * 1e9)), v});
    if (repeat) {
      // One row's length more than the last row: the capture's rows are
      // samples of a period, the first of the next one comes after the last.
      const std::size_t n = s.samples_.size();
      // Rows at 0, 1000 and 2000 ns give a period of 3000. With 2000 the remainder would never
      // reach the last row.
      s.period_ns_ = s.samples_.back().ns + (n > 1 ? s.samples_[n - 1].ns - s.samples_[n - 2].ns : 0);
      // A period of 0 means no repeat to recorded_at. For a single row, 1 makes each instant wrap
      // to that row.
      if (s.period_ns_ == 0) s.period_ns_ = 1;
    }
    return s;
  }
  static const struct {
    const char *name;
    AnalogSignal::Shape shape;
    std::size_t least, most;
    const char *form;
  } kShapes[] = {
      {"sine", AnalogSignal::Shape::kSine, 3, 4, "sine:OFFSET,AMPLITUDE,FREQ[,PHASE]"},
      {"square", AnalogSignal::Shape::kSquare, 3, 4, "square:LOW,HIGH,FREQ[,DUTY]"},
      {"triangle", AnalogSignal::Shape::kTriangle, 3, 3, "triangle:LOW,HIGH,FREQ"},
      {"ramp", AnalogSignal::Shape::kRamp, 3, 3, "ramp:FROM,TO,DURATION"},
      {"noise", AnalogSignal::Shape::kNoise, 2, 3, "noise:MEAN,SD[,SEED]"},
  };
  const auto *k = std::find_if(std::begin(kShapes), std::end(kShapes), [&](const auto &k) { return shape == k.name; });
  if (k == std::end(kShapes)) {
    why = "'" + description + "' is not VOLTS, sine:, square:, triangle:, ramp:, noise: or file:";
    return std::nullopt;
  }
  const std::vector<std::string> cells = split(args, ',');
  const std::string form = std::string("'") + description + "' is not " + k->form;
  if (args.empty() || cells.size() < k->least || cells.size() > k->most) {
    why = form;
    return std::nullopt;
  }
  s.shape_ = k->shape;
  // The count check above caps the cells at four, so i stays inside this array.
  double *const slots[] = {&s.a_, &s.b_, &s.c_, &s.d_};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (k->shape == AnalogSignal::Shape::kRamp && i == 2) {
      std::string bad;
      const auto d = parse_duration(cells[i], &bad);
      if (!d || *d == 0) {
        why = form + ": DURATION " + (d ? "'" + cells[i] + "' is no time at all" : bad);
        return std::nullopt;
      }
      // Stored in the unit at() compares with, not in seconds.
      s.c_ = static_cast<double>(to_ns(*d));
      continue;
    }
    if (k->shape == AnalogSignal::Shape::kNoise && i == 2) {
      char *end = nullptr;
      s.seed_ = std::strtoull(cells[i].c_str(), &end, 10);
      // strtoull would take a sign or leading blanks, so the first character must be a digit.
      if (cells[i].empty() || !std::isdigit(static_cast<unsigned char>(cells[i][0])) || *end) {
        why = form + ": SEED '" + cells[i] + "' is not a whole number";
        return std::nullopt;
      }
      continue;
    }
    const auto v = number(cells[i]);
    if (!v) {
      why = form + ": '" + cells[i] + "' is not a number";
      return std::nullopt;
    }
    *slots[i] = *v;
  }
  // Left at its default of 0, the duty would keep the signal low throughout.
  if (k->shape == AnalogSignal::Shape::kSquare && cells.size() == 3) s.d_ = 0.5;
  const bool periodic = k->shape == AnalogSignal::Shape::kSine || k->shape == AnalogSignal::Shape::kSquare ||
                        k->shape == AnalogSignal::Shape::kTriangle;
  if (periodic && !(s.c_ > 0)) why = form + ": FREQ is more than 0 Hz";
  if (k->shape == AnalogSignal::Shape::kSine && s.b_ < 0) why = form + ": AMPLITUDE is 0 or more";
  if (k->shape == AnalogSignal::Shape::kSquare && !(s.d_ >= 0 && s.d_ <= 1)) why = form + ": DUTY is from 0 to 1";
  if (k->shape == AnalogSignal::Shape::kNoise && s.b_ < 0) why = form + ": SD is 0 or more";
  // `why` doubles as the failure flag for the checks above, so the caller must pass it in empty.
  // When several fail, the last one's text is reported.
  if (!why.empty()) return std::nullopt;
  return s;
}

}  // namespace sim
