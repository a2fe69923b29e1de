#include "sim/runner/scenario.h"

#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string_view>

#include "sim/runner/options.h"
#include "sim/runner/outputs.h"

namespace sim::runner {

namespace {

// ---- reading and checking the file ------------------------------------------

// A problem at a line of the file; the loader stops at the first.
struct Malformed {
  int line;
  std::string what;
};

// The steps, the parameter a plain value gives ("press: SW1"), and every
// parameter each takes.
struct Kind {
  const char *name;
  const char *main;
  std::vector<std::string> params;
};
const Kind kKinds[] = {
    {"wait-console", "text", {"text", "timeout"}},
    {"expect-console", "matches", {"matches", "within"}},
    {"expect-silence", "for", {"for"}},
    {"delay", "duration", {"duration"}},
    {"press", "button", {"button", "hold"}},
    {"release", "button", {"button"}},
    {"expect-pin", "pin", {"pin", "level", "within", "for"}},
    {"set-ain", "input", {"input", "volts"}},
    {"expect-period", "pin", {"pin", "period", "tolerance", "cycles", "high"}},
};

// A console step without a timeout gives the board this long; a pin step
// without one judges the pin as it is.
constexpr Time kDefaultConsoleWait = from_ms(1000);
constexpr double kMaxVolts = 3.3;
constexpr long long kMaxCycles = 1'000'000;

std::string join(const std::vector<std::string> &words) {
  std::string s;
  for (const auto &w : words) s += (s.empty() ? "" : ", ") + w;
  return s;
}

class Loader {
 public:
  explicit Loader(const Board &board) : board_(board) {}

  Scenario load(const YAML::Node &root) {
    Scenario scenario;
    if (!root.IsMap()) throw Malformed{line_of(root, 1), "a scenario is a map: an optional 'name:' and 'steps:'"};
    bool has_steps = false;
    std::map<std::string, int> seen;
    for (const auto &entry : root) {
      const std::string key = entry.first.Scalar();
      const int line = line_of(entry.first, 1);
      if (!seen.emplace(key, line).second) throw Malformed{line, "'" + key + "' given twice"};
      if (key == "name") {
        scenario.name = scalar(entry.second, "name", line);
      } else if (key == "steps") {
        has_steps = true;
        const YAML::Node &steps = entry.second;
        if (!steps.IsSequence() || steps.size() == 0)
          throw Malformed{line_of(steps, line), "'steps' is a list of steps, each starting with '-'"};
        for (const auto &item : steps) scenario.steps.push_back(step(item, line));
      } else {
        throw Malformed{line, "unknown key '" + key + "' (a scenario has 'name' and 'steps')"};
      }
    }
    if (!has_steps) throw Malformed{1, "no 'steps:' in the file"};
    return scenario;
  }

 private:
  using Params = std::map<std::string, YAML::Node>;

  static int line_of(const YAML::Node &node, int fallback) {
    const int line = node.Mark().line;
    return line >= 0 ? line + 1 : fallback;
  }

  static const Kind *kind_named(const std::string &name) {
    for (const Kind &k : kKinds)
      if (name == k.name) return &k;
    return nullptr;
  }

  static std::string kind_names() {
    std::vector<std::string> names;
    for (const Kind &k : kKinds) names.push_back(k.name);
    return join(names);
  }

  // A step is a map whose first key names it; its value is the main
  // parameter or a map of parameters, and the keys after it are parameters
  // too ("press: SW1" then "hold: 50ms" on the next line).
  Step step(const YAML::Node &item, int list_line) {
    const int line = line_of(item, list_line);
    if (!item.IsMap() || item.size() == 0) throw Malformed{line, "a step is a map such as 'delay: 500ms'"};
    auto entry = item.begin();
    const std::string name = entry->first.Scalar();
    const Kind *kind = kind_named(name);
    if (!kind) throw Malformed{line, "unknown step '" + name + "' (the steps: " + kind_names() + ")"};
    Params params;
    const YAML::Node value = entry->second;  // a copy: the iterator hands out a temporary
    if (value.IsScalar()) {
      params.emplace(kind->main, value);
    } else if (value.IsMap()) {
      for (const auto &p : value) add(params, *kind, p.first, p.second, line);
    } else if (!value.IsNull()) {
      throw Malformed{line, std::string(kind->name) + " takes a value or a map of parameters, not a list"};
    }
    for (++entry; entry != item.end(); ++entry) add(params, *kind, entry->first, entry->second, line);
    return Step{line, kind->name, action(*kind, params, line)};
  }

  static void add(Params &params, const Kind &kind, const YAML::Node &key, const YAML::Node &value, int line) {
    const std::string name = key.Scalar();
    const int at = line_of(key, line);
    if (std::find(kind.params.begin(), kind.params.end(), name) == kind.params.end()) {
      std::string what =
          std::string(kind.name) + " has no parameter '" + name + "' (it takes " + join(kind.params) + ")";
      if (kind_named(name)) what += "; each step starts with its own '-'";
      throw Malformed{at, what};
    }
    if (!params.emplace(name, value).second) throw Malformed{at, "'" + name + "' given twice"};
  }

  Step::Action action(const Kind &kind, const Params &p, int line) {
    const std::string k = kind.name;
    if (k == "wait-console") {
      const std::string text = scalar(need(p, kind, "text", line), "text", line);
      if (text.empty()) throw Malformed{line, "wait-console: the text is empty"};
      return Step::WaitConsole{text, duration_or(p, "timeout", kDefaultConsoleWait, line)};
    }
    if (k == "expect-console") {
      const YAML::Node &node = need(p, kind, "matches", line);
      const std::string pattern = scalar(node, "matches", line);
      try {
        std::regex(pattern, std::regex::ECMAScript);
      } catch (const std::regex_error &e) {
        throw Malformed{line_of(node, line),
                        "matches: '" + pattern + "' is not a regular expression (" + e.what() + ")"};
      }
      return Step::ExpectConsole{pattern, duration_or(p, "within", kDefaultConsoleWait, line)};
    }
    if (k == "expect-silence") return Step::ExpectSilence{duration(need(p, kind, "for", line), "for", line)};
    if (k == "delay") return Step::Delay{duration(need(p, kind, "duration", line), "delay", line)};
    if (k == "press") {
      const YAML::Node &node = need(p, kind, "button", line);
      const std::string b = button(node, line);
      if (const auto it = held_.find(b); it != held_.end())
        throw Malformed{line_of(node, line), b + " is still held down from line " + std::to_string(it->second)};
      std::optional<Time> hold;
      if (const auto it = p.find("hold"); it != p.end()) {
        hold = duration(it->second, "hold", line);
        if (*hold == 0)
          throw Malformed{line_of(it->second, line),
                          "hold: '" + it->second.Scalar() +
                              "' holds the button for no time; without a hold it stays down until a release"};
      } else {
        held_.emplace(b, line);  // down until a release step
      }
      return Step::Press{b, hold};
    }
    if (k == "release") {
      const YAML::Node &node = need(p, kind, "button", line);
      const std::string b = button(node, line);
      if (held_.erase(b) == 0)
        throw Malformed{line_of(node, line), b + " is not held down: no press without a hold before"};
      return Step::Release{b};
    }
    if (k == "expect-pin") {
      const std::string pin_name = pin(need(p, kind, "pin", line), line);
      const YAML::Node &level = need(p, kind, "level", line);
      const long long l = integer(level, "level", line);
      if (l != 0 && l != 1) throw Malformed{line_of(level, line), "level: " + level.Scalar() + " is not 0 or 1"};
      return Step::ExpectPin{pin_name, static_cast<int>(l), duration_or(p, "within", 0, line),
                             duration_or(p, "for", 0, line)};
    }
    if (k == "set-ain") {
      const YAML::Node &input = need(p, kind, "input", line);
      const long long n = integer(input, "input", line);
      if (n < 0 || n >= static_cast<long long>(board_.analog_inputs())) {
        std::string what = std::string("the ") + board_.name() + " board has no analog input " + input.Scalar();
        what += board_.analog_inputs() ? " (it has 0 to " + std::to_string(board_.analog_inputs() - 1) + ")"
                                       : " (it has none)";
        throw Malformed{line_of(input, line), what};
      }
      const YAML::Node &volts = need(p, kind, "volts", line);
      const double v = number(volts, "volts", line);
      if (!(v >= 0 && v <= kMaxVolts))
        throw Malformed{line_of(volts, line), "volts: " + volts.Scalar() + " is out of range (0 to 3.3 V)"};
      return Step::SetAin{static_cast<unsigned>(n), v};
    }
    // expect-period
    const std::string pin_name = pin(need(p, kind, "pin", line), line);
    const YAML::Node &period_node = need(p, kind, "period", line);
    const Time period = duration(period_node, "period", line);
    if (period == 0) throw Malformed{line_of(period_node, line), "period: a period is longer than 0s"};
    long long cycles = 1;
    if (const auto it = p.find("cycles"); it != p.end()) {
      cycles = integer(it->second, "cycles", line);
      if (cycles < 1 || cycles > kMaxCycles)
        throw Malformed{line_of(it->second, line), "cycles: " + it->second.Scalar() + " is not from 1 to 1000000"};
    }
    // A tolerance as long as the period would pass a pin that never moves,
    // and no cycle is high for longer than it lasts.
    const Time tolerance = duration_or(p, "tolerance", 0, line);
    if (tolerance >= period) {
      const YAML::Node &node = p.at("tolerance");
      throw Malformed{line_of(node, line),
                      "tolerance: " + node.Scalar() + " is not shorter than the period, " + period_node.Scalar()};
    }
    std::optional<Time> high;
    if (const auto it = p.find("high"); it != p.end()) {
      high = duration(it->second, "high", line);
      if (*high > period)
        throw Malformed{line_of(it->second, line),
                        "high: " + it->second.Scalar() + " is longer than the period, " + period_node.Scalar()};
    }
    return Step::ExpectPeriod{pin_name, period, tolerance, static_cast<unsigned>(cycles), high};
  }

  static const YAML::Node &need(const Params &p, const Kind &kind, const std::string &name, int line) {
    const auto it = p.find(name);
    if (it == p.end()) throw Malformed{line, std::string(kind.name) + " needs '" + name + "'"};
    return it->second;
  }

  static std::string scalar(const YAML::Node &node, const std::string &what, int line) {
    if (!node.IsScalar()) throw Malformed{line_of(node, line), what + " is a single value"};
    return node.Scalar();
  }

  static Time duration(const YAML::Node &node, const std::string &what, int line) {
    const std::string text = scalar(node, what, line);
    std::string why;
    const auto t = parse_duration(text, &why);
    if (!t) throw Malformed{line_of(node, line), what + ": " + why};
    return *t;
  }

  static Time duration_or(const Params &p, const std::string &name, Time otherwise, int line) {
    const auto it = p.find(name);
    return it == p.end() ? otherwise : duration(it->second, name, line);
  }

  static long long integer(const YAML::Node &node, const std::string &what, int line) {
    const std::string text = scalar(node, what, line);
    try {
      return node.as<long long>();
    } catch (const YAML::Exception &) {
      throw Malformed{line_of(node, line), what + ": '" + text + "' is not a whole number"};
    }
  }

  static double number(const YAML::Node &node, const std::string &what, int line) {
    const std::string text = scalar(node, what, line);
    try {
      const double v = node.as<double>();
      if (std::isfinite(v)) return v;
    } catch (const YAML::Exception &) {
    }
    throw Malformed{line_of(node, line), what + ": '" + text + "' is not a number"};
  }

  std::string button(const YAML::Node &node, int line) const {
    const std::string b = scalar(node, "button", line);
    if (!board_.has_button(b))
      throw Malformed{line_of(node, line), std::string("the ") + board_.name() + " board has no button '" + b + "'"};
    return b;
  }

  std::string pin(const YAML::Node &node, int line) const {
    const std::string name = scalar(node, "pin", line);
    const auto pins = board_.pins();
    if (std::find(pins.begin(), pins.end(), name) == pins.end())
      throw Malformed{line_of(node, line), std::string("the ") + board_.name() + " board has no pin '" + name +
                                               "' (pins are named like PN0)"};
    return name;
  }

  const Board &board_;
  std::map<std::string, int> held_;  // buttons pressed without a hold: line of the press
};

// ---- running the steps -------------------------------------------------------

// Waiting steps let the board run this long between looks at what it did,
// so a wait ends at most this long after what it waited for. Judgements use
// the times of the events themselves, not of the looks.
constexpr Time kSlice = from_us(10);
// Time that only passes is looked at less often, for a signal or an
// output that failed.
constexpr Time kPassSlice = from_ms(100);

// What the steps judge: the console text with the time of each byte, the
// last level of every pin, and the changes of the one pin a step watches.
class Observer : public Listener {
 public:
  struct Change {
    Time t;
    int level;
  };

  void pin_changed(Time t, std::string_view pin, int level) override {
    auto it = levels_.find(pin);
    if (it == levels_.end()) it = levels_.emplace(std::string(pin), Change{}).first;
    it->second = {t, level};
    if (pin == watched_) changes_.push_back({t, level});
  }
  void uart_byte(Time t, int port, std::uint8_t byte) override {
    if (port != 0) return;
    text_ += static_cast<char>(byte);
    times_.push_back(t);
  }

  const std::string &text() const { return text_; }
  Time time_of(std::size_t byte) const { return times_[byte]; }
  // The pin's last change; nothing while the part has never driven it.
  std::optional<Change> level(std::string_view pin) const {
    const auto it = levels_.find(pin);
    return it == levels_.end() ? std::nullopt : std::optional<Change>(it->second);
  }
  void watch(const std::string &pin) {
    watched_ = pin;
    changes_.clear();
  }
  const std::vector<Change> &changes() const { return changes_; }

 private:
  std::string text_;
  std::vector<Time> times_;
  std::map<std::string, Change, std::less<>> levels_;
  std::string watched_;
  std::vector<Change> changes_;
};

// To the nearest nanosecond, as durations are written in a file.
std::string format_duration(Time t) {
  const double ns = std::round(static_cast<double>(t) * 1e9 / static_cast<double>(kUnitsPerSecond));
  if (ns == 0) return "0s";
  static const struct {
    const char *unit;
    double ns;
  } units[] = {{"s", 1e9}, {"ms", 1e6}, {"us", 1e3}, {"ns", 1}};
  for (const auto &u : units) {
    if (ns < u.ns && u.ns > 1) continue;
    char text[32];
    std::snprintf(text, sizeof text, "%.6g%s", ns / u.ns, u.unit);
    return text;
  }
  return {};
}

std::string moment(Time t) {
  const std::string s = format_time(t);
  return s.substr(s.find_first_not_of(' '));
}

// Console text as a message shows it: quoted, control bytes escaped, only
// its end when it is long.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 120;
  std::string s = "\"";
  if (text.size() > kShown) {
    s += "...";
    text.remove_prefix(text.size() - kShown);
  }
  for (const unsigned char c : text) {
    if (c == '\r') {
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

std::string level_text(const std::optional<Observer::Change> &level) {
  if (!level) return "was never driven";
  return "stayed at " + std::to_string(level->level) + " (since " + moment(level->t) + ")";
}

// Runs one step of each kind; a failure says what the step expected and
// what the board did. Console steps read the text in order: each starts
// where the last match ended.
class StepRunner {
 public:
  using Failure = std::optional<std::string>;

  StepRunner(Board &board, const std::function<bool()> &after_slice)
      : board_(board), machine_(board.machine()), after_slice_(after_slice) {
    machine_.add_listener(seen_);
  }
  ~StepRunner() { machine_.remove_listener(seen_); }
  StepRunner(const StepRunner &) = delete;
  StepRunner &operator=(const StepRunner &) = delete;

  bool cut_short = false;  // the run was ended from outside during a step

  Failure operator()(const Step::WaitConsole &s) {
    const Time deadline = machine_.now() + s.timeout;
    std::size_t from = cursor_, found = std::string::npos;
    const bool seen = run_until(deadline, [&] {
      const std::string &text = seen_.text();
      found = text.find(s.text, from);
      if (found == std::string::npos) {
        // Later text can complete a match only at the end.
        if (text.size() >= s.text.size()) from = std::max(from, text.size() - s.text.size() + 1);
        return false;
      }
      return seen_.time_of(found + s.text.size() - 1) <= deadline;
    });
    if (!seen)
      return "expected the console to show " + quoted(s.text) + " within " + format_duration(s.timeout) + "; " +
             shown_since_cursor();
    cursor_ = found + s.text.size();
    return {};
  }

  Failure operator()(const Step::ExpectConsole &s) {
    const Time deadline = machine_.now() + s.within;
    const std::regex regex(s.pattern, std::regex::ECMAScript);  // checked when the file was read
    std::size_t line = cursor_;                                 // start of the next line to try
    auto matches = [&](std::size_t end) {
      const std::string &text = seen_.text();
      return std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(line),
                               text.begin() + static_cast<std::ptrdiff_t>(end), regex);
    };
    // Whole lines as they end ("\r", "\n" or both), so that a pattern never
    // matches the first digits of a number still being sent.
    const bool seen = run_until(deadline, [&] {
      const std::string &text = seen_.text();
      for (;;) {
        const std::size_t end = text.find_first_of("\r\n", line);
        if (end == std::string::npos || seen_.time_of(end) > deadline) return false;
        const bool hit = end > line && matches(end);
        line = end + 1;
        if (hit) return true;
      }
    });
    if (seen) {
      cursor_ = line;
      return {};
    }
    // At the deadline the line still open counts too: text that ends
    // without a line break.
    std::size_t end = line;
    while (end < seen_.text().size() && seen_.time_of(end) <= deadline) ++end;
    if (end > line && matches(end)) {
      cursor_ = end;
      return {};
    }
    return "expected a console line matching " + quoted(s.pattern) + " within " + format_duration(s.within) + "; " +
           shown_since_cursor();
  }

  Failure operator()(const Step::Delay &s) {
    pass(s.duration);
    return {};
  }

  Failure operator()(const Step::Press &s) {
    board_.press(s.button, true);
    if (s.hold) {
      pass(*s.hold);
      board_.press(s.button, false);
    }
    return {};
  }

  Failure operator()(const Step::Release &s) {
    board_.press(s.button, false);
    return {};
  }

  Failure operator()(const Step::SetAin &s) {
    board_.set_analog_input(s.input, s.volts);
    return {};
  }

  Failure operator()(const Step::ExpectSilence &s) {
    const Time deadline = machine_.now() + s.duration;
    const std::size_t before = seen_.text().size();
    const bool sent =
        run_until(deadline, [&] { return seen_.text().size() > before && seen_.time_of(before) <= deadline; });
    if (!sent) return {};
    return "expected no console output for " + format_duration(s.duration) + "; it sent " +
           quoted(std::string_view(seen_.text()).substr(before)) + " from " + moment(seen_.time_of(before));
  }

  Failure operator()(const Step::ExpectPin &s) {
    const std::string expected = "expected " + s.pin + " at " + std::to_string(s.level);
    seen_.watch(s.pin);
    Time reached = machine_.now();
    if (const auto now = seen_.level(s.pin); !now || now->level != s.level) {
      const Time deadline = machine_.now() + s.within;
      const bool got_there = run_until(deadline, [&] {
        for (const auto &c : seen_.changes())
          if (c.level == s.level && c.t <= deadline) {
            reached = c.t;
            return true;
          }
        return false;
      });
      if (!got_there)
        return expected + " within " + format_duration(s.within) + "; it " + level_text(seen_.level(s.pin));
    }
    if (s.hold_for == 0) return {};
    // Then at that level, without a change, until the hold is over.
    const Time until = reached + s.hold_for;
    std::optional<Observer::Change> left;
    run_until(until, [&] {
      for (const auto &c : seen_.changes())
        if (c.t > reached && c.t <= until && c.level != s.level) {
          left = c;
          return true;
        }
      return false;
    });
    if (!left) return {};
    return expected + " for " + format_duration(s.hold_for) + " from " + moment(reached) + "; it changed to " +
           std::to_string(left->level) + " at " + moment(left->t);
  }

  Failure operator()(const Step::ExpectPeriod &s) {
    seen_.watch(s.pin);
    std::string expected = "expected " + s.pin + " to repeat every " + format_duration(s.period);
    if (s.tolerance) expected += " ± " + format_duration(s.tolerance);
    if (s.high) expected += ", high for " + format_duration(*s.high);
    expected += ", " + std::to_string(s.cycles) + (s.cycles == 1 ? " cycle" : " cycles");
    std::size_t looked = 0;  // changes already taken
    Time rise = 0;
    std::optional<Time> fall;
    // The next rise no later than the deadline; the first fall before it.
    auto next_rise = [&](Time deadline) {
      fall.reset();
      return run_until(deadline, [&] {
        const auto &changes = seen_.changes();
        for (; looked < changes.size() && changes[looked].t <= deadline; ++looked) {
          if (changes[looked].level == 0) {
            if (!fall) fall = changes[looked].t;
            continue;
          }
          rise = changes[looked++].t;
          return true;
        }
        return false;
      });
    };
    const Time longest = s.period + s.tolerance;
    if (!next_rise(machine_.now() + longest))
      return expected + "; it did not rise within " + format_duration(longest) + ": it " +
             level_text(seen_.level(s.pin));
    for (unsigned k = 1; k <= s.cycles; ++k) {
      const Time start = rise;
      const std::string cycle = "cycle " + std::to_string(k) + " (from " + moment(start) + ")";
      if (!next_rise(start + longest))
        return expected + "; " + cycle + " was not over after " + format_duration(longest) + ": it " +
               level_text(seen_.level(s.pin));
      const Time length = rise - start;
      if (length + s.tolerance < s.period) return expected + "; " + cycle + " lasted " + format_duration(length);
      if (s.high) {
        const Time high = fall ? *fall - start : length;
        const Time off = high > *s.high ? high - *s.high : *s.high - high;
        if (off > s.tolerance) return expected + "; " + cycle + " was high for " + format_duration(high);
      }
    }
    return {};
  }

 private:
  // Lets the board run until done() holds or the deadline has passed, in
  // short slices; true when done() held.
  template <class Done>
  bool run_until(Time deadline, Done done, Time slice = kSlice) {
    for (;;) {
      if (done()) return true;
      const Time now = machine_.now();
      if (now >= deadline) return false;
      machine_.run_until(std::min(deadline, now + slice));
      if (after_slice_()) {
        cut_short = true;
        return false;
      }
      if (machine_.now() == now) return done();  // nothing can happen any more
    }
  }

  void pass(Time duration) {
    run_until(
        machine_.now() + duration, [] { return false; }, kPassSlice);
  }

  std::string shown_since_cursor() const {
    const std::string &text = seen_.text();
    if (cursor_ >= text.size()) return cursor_ == 0 ? "it showed nothing" : "it showed nothing more";
    return std::string(cursor_ == 0 ? "it showed " : "after the last match it showed ") +
           quoted(std::string_view(text).substr(cursor_));
  }

  Board &board_;
  Machine &machine_;
  const std::function<bool()> &after_slice_;
  Observer seen_;
  std::size_t cursor_ = 0;  // console text before it was matched by a step
};

}  // namespace

std::optional<Scenario> load_scenario(const std::string &path, const Board &board, std::string &error) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "--scenario: cannot read '" + path + "': it is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "--scenario: cannot read '" + path + "': " + std::strerror(errno);
    return std::nullopt;
  }
  try {
    Scenario scenario = Loader(board).load(YAML::Load(in));
    scenario.file = path;
    return scenario;
  } catch (const YAML::ParserException &e) {
    error = path + ":" + std::to_string(e.mark.line + 1) + ": not valid YAML: " + e.msg;
  } catch (const Malformed &m) {
    error = path + ":" + std::to_string(m.line) + ": " + m.what;
  }
  return std::nullopt;
}

ScenarioEnd run_scenario(Board &board, const Scenario &scenario, bool quiet, const std::function<bool()> &after_slice) {
  StepRunner runner(board, after_slice);
  Machine &m = board.machine();
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step &step = scenario.steps[i];
    auto failure = std::visit(runner, step.action);
    if (runner.cut_short) return ScenarioEnd::kCutShort;
    if (!failure) continue;
    if (m.stopped()) *failure += "; the processor had stopped in " + m.stop_where();
    std::fprintf(stderr, "kx sim: %s:%d: step %zu (%s) failed at %s: %s\n", scenario.file.c_str(), step.line, i + 1,
                 step.kind.c_str(), moment(m.now()).c_str(), failure->c_str());
    return ScenarioEnd::kFailed;
  }
  if (!quiet) {
    const std::string name = scenario.name.empty() ? scenario.file : scenario.name;
    std::fprintf(stderr, "kx sim: scenario '%s': all %zu steps passed at %s\n", name.c_str(), scenario.steps.size(),
                 moment(m.now()).c_str());
  }
  return ScenarioEnd::kPassed;
}

}  // namespace sim::runner
