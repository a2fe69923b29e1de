// Running a scenario's steps on the board and judging what it does.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string_view>

#include "sim/runner/kernel_steps.h"
#include "sim/runner/outputs.h"
#include "sim/runner/scenario.h"

namespace sim::runner {

namespace {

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

  // Keeps the latest level of each pin at all times, but the full list of changes just for the
  // watched pin. The lookup by string_view creates no string; one is made the first time a pin
  // appears.
  void pin_changed(Time t, std::string_view pin, int level) override {
    auto it = levels_.find(pin);
    if (it == levels_.end()) it = levels_.emplace(std::string(pin), Change{}).first;
    it->second = {t, level};
    if (pin == watched_) changes_.push_back({t, level});
  }
  void uart_byte(Time t, int port, std::uint8_t byte) override {
    // Port 0 is the console; bytes on other ports are neither stored nor judged.
    if (port != 0) return;
    text_ += static_cast<char>(byte);
    // One time is stored for each byte of text_, so the same index serves both. time_of() depends
    // on this and needs an index below the size of the text.
    times_.push_back(t);
  }

  const std::string &text() const { return text_; }
  Time time_of(std::size_t byte) const { return times_[byte]; }
  // The pin's last change; nothing while the part has never driven it.
  std::optional<Change> level(std::string_view pin) const {
    const auto it = levels_.find(pin);
    return it == levels_.end() ? std::nullopt : std::optional<Change>(it->second);
  }
  // Starts an empty list, so a step calls this before it lets time pass. The level from before is
  // not in the list and has to be asked for with level().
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
  // Rounding to whole nanoseconds comes first, so that choosing the unit below works on the value
  // that is shown.
  const double ns = std::round(static_cast<double>(t) * 1e9 / static_cast<double>(kUnitsPerSecond));
  if (ns == 0) return "0s";
  static const struct {
    const char *unit;
    double ns;
  } units[] = {{"s", 1e9}, {"ms", 1e6}, {"us", 1e3}, {"ns", 1}};
  for (const auto &u : units) {
    // Picks the largest unit that fits: 1500us is 1500000 ns, less than a second but not less than
    // a millisecond, so it prints as "1.5ms". The nanosecond row is not skipped, so the loop
    // returns for whatever value is left.
    if (ns < u.ns && u.ns > 1) continue;
    char text[32];
    std::snprintf(text, sizeof text, "%.6g%s", ns / u.ns, u.unit);
    return text;
  }
  return {};
}

std::string moment(Time t) {
  const std::string s = format_time(t);
  // Leading spaces are cut so that the time reads well inside a sentence.
  return s.substr(s.find_first_not_of(' '));
}

// Console text as a message shows it: quoted, control bytes escaped, only
// its end when it is long.
std::string quoted(std::string_view text) {
  // Counts bytes before escaping, so the result can be longer. Of 200 bytes the first 80 are
  // dropped and "..." stands in for them.
  constexpr std::size_t kShown = 120;
  std::string s = "\"";
  if (text.size() > kShown) {
    s += "...";
    text.remove_prefix(text.size() - kShown);
  }
  // Read as unsigned, since a byte from 0x80 up could otherwise be negative and print as more hex
  // digits than the buffer below holds.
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

  StepRunner(Board &board, const std::function<bool()> &after_slice, KernelWatch *kernel)
      : board_(board), machine_(board.machine()), after_slice_(after_slice), kernel_(kernel) {
    machine_.add_listener(seen_);
  }
  ~StepRunner() { machine_.remove_listener(seen_); }
  StepRunner(const StepRunner &) = delete;
  StepRunner &operator=(const StepRunner &) = delete;

  // Once this is set, the returned Failure means nothing: an interrupted wait may look like a
  // failure and an interrupted delay like a pass. The caller has to look here first.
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
      // The last byte of the match decides, so text that begins in time but is completed after the
      // deadline does not count.
      return seen_.time_of(found + s.text.size() - 1) <= deadline;
    });
    if (!seen)
      return "expected the console to show " + quoted(s.text) + " within " + format_duration(s.timeout) + "; " +
             shown_since_cursor();
    // Moves just past the match, not to the end of the line; what follows on the same line is left
    // for the next console step.
    cursor_ = found + s.text.size();
    return {};
  }

  Failure operator()(const Step::ExpectConsole &s) {
    const Time deadline = machine_.now() + s.within;
    const std::regex regex(s.pattern, std::regex::ECMAScript);  // checked when the file was read
    std::size_t line = cursor_;                                 // start of the next line to try
    auto matches = [&](std::size_t end) {
      const std::string &text = seen_.text();
      // A search, so the pattern may match anywhere in the line. The range ends before the line
      // break, so ^ and $ mean the ends of this piece. Offsets are used because iterators would
      // not survive the text growing between looks.
      return std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(line),
                               text.begin() + static_cast<std::ptrdiff_t>(end), regex);
    };
    // Whole lines as they end ("\r", "\n" or both), so that a pattern never
    // matches the first digits of a number still being sent.
    const bool seen = run_until(deadline, [&] {
      const std::string &text = seen_.text();
      // One look may find several finished lines, so they are tried in turn until one matches or
      // no further line ended in time.
      for (;;) {
        const std::size_t end = text.find_first_of("\r\n", line);
        if (end == std::string::npos || seen_.time_of(end) > deadline) return false;
        // Empty lines are skipped. "\r\n" yields one between its two characters, and a pattern
        // that can match nothing would otherwise hit it.
        const bool hit = end > line && matches(end);
        // Advances before the result is returned, so a line that failed is not tried again and a
        // hit leaves the position after its break.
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
    // Here end stops at the first byte that came after the deadline, so the open line is judged as
    // it stood at that moment.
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
    last_input_ = machine_.now();
    board_.press(s.button, true);
    if (s.hold) {
      pass(*s.hold);
      board_.press(s.button, false);
    }
    return {};
  }

  Failure operator()(const Step::Release &s) {
    last_input_ = machine_.now();
    board_.press(s.button, false);
    return {};
  }

  Failure operator()(const Step::SetAin &s) {
    last_input_ = machine_.now();
    board_.set_analog_signal(s.input, s.signal);
    return {};
  }

  Failure operator()(const Step::ExpectSilence &s) {
    const Time deadline = machine_.now() + s.duration;
    // Also the index of the first byte that would break the silence. Text that arrived earlier but
    // was not matched by a step does not count against it.
    const std::size_t before = seen_.text().size();
    const bool sent =
        run_until(deadline, [&] { return seen_.text().size() > before && seen_.time_of(before) <= deadline; });
    if (!sent) return {};
    return "expected no console output for " + format_duration(s.duration) + "; it sent " +
           quoted(std::string_view(seen_.text()).substr(before)) + " from " + moment(seen_.time_of(before));
  }

  Failure operator()(const Step::ExpectPin &s) {
    const std::string expected = "expected " + s.pin + " at " + std::to_string(s.level);
    // Comes before any time passes, so that no change during the wait is missing from the list.
    seen_.watch(s.pin);
    // For a pin already at the level, the hold is counted from the start of the step, not from the
    // pin's last change.
    Time reached = machine_.now();
    if (const auto now = seen_.level(s.pin); !now || now->level != s.level) {
      const Time deadline = machine_.now() + s.within;
      // Goes through the changes, not the present level, so a pulse shorter than a slice is still
      // noticed. Its own time becomes the start of the hold.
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
      // The list still contains changes from before the level was reached, so just those later
      // than reached matter. As the list is looked at before more time passes, a pin that left
      // again within the same slice is caught too.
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
    // Lives across the calls of next_rise, so each change is taken once, and changes from one
    // slice that belong to later cycles are not lost.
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
            // Just the first fall since the last rise is kept; the high time is measured to it.
            if (!fall) fall = changes[looked].t;
            continue;
          }
          // Steps past the rise as well, so the next call begins behind it. The same rise ends one
          // cycle and starts the next.
          rise = changes[looked++].t;
          return true;
        }
        return false;
      });
    };
    const Time longest = s.period + s.tolerance;
    // The step may begin anywhere in a cycle, so the first rise gets one longest period to appear.
    if (!next_rise(machine_.now() + longest))
      return expected + "; it did not rise within " + format_duration(longest) + ": it " +
             level_text(seen_.level(s.pin));
    for (unsigned k = 1; k <= s.cycles; ++k) {
      const Time start = rise;
      const std::string cycle = "cycle " + std::to_string(k) + " (from " + moment(start) + ")";
      // The deadline is the upper limit of the cycle: for 1ms with a tolerance of 50us and a start
      // at 10.2ms, the next rise must come by 11.25ms. Each cycle is measured from its own rise,
      // so deviations do not add up.
      if (!next_rise(start + longest))
        return expected + "; " + cycle + " was not over after " + format_duration(longest) + ": it " +
               level_text(seen_.level(s.pin));
      const Time length = rise - start;
      // Just the lower limit is left to check. With 1ms and 50us, a cycle of 900us fails since
      // 950us is still short. Adding to the length avoids a negative result when the tolerance
      // exceeds the period.
      if (length + s.tolerance < s.period) return expected + "; " + cycle + " lasted " + format_duration(length);
      if (s.high) {
        // Without a fall between the two rises the pin counts as high for the whole cycle.
        const Time high = fall ? *fall - start : length;
        // The distance between the two, taken larger minus smaller so that it does not drop below
        // zero; the tolerance of the period applies to it as well.
        const Time off = high > *s.high ? high - *s.high : *s.high - high;
        if (off > s.tolerance) return expected + "; " + cycle + " was high for " + format_duration(high);
      }
    }
    return {};
  }

  Failure operator()(const Step::ExpectLatency &s) {
    Time origin = last_input_;
    std::string from = "the last input step (" + moment(origin) + ")";
    if (!s.from.empty()) {
      const Time start = machine_.now();
      std::optional<Time> edge;
      run_until(start + s.within, [&] { return (edge = kernel_->pin_change_from(s.from, start)).has_value(); });
      if (!edge) return "expected an edge of " + s.from + " within " + format_duration(s.within) + "; there was none";
      origin = *edge;
      from = "the edge of " + s.from + " at " + moment(origin);
    }
    const std::string target = s.pin.empty() ? "task \"" + s.task + "\" to run" : s.pin + " to change";
    const Time deadline = origin + s.within;
    std::optional<Time> hit;
    run_until(deadline, [&] {
      hit = s.pin.empty() ? kernel_->run_from(s.task, origin) : kernel_->pin_change_from(s.pin, origin);
      return hit.has_value();
    });
    if (hit && *hit <= deadline) return {};
    return "expected " + target + " within " + format_duration(s.within) + " of " + from + "; " +
           (hit ? "it came " + format_duration(*hit - origin) + " after it" : "it had not by then");
  }

  Failure operator()(const Step::ExpectTask &s) {
    const Time start = machine_.now(), deadline = start + s.within;
    std::optional<Time> at;
    run_until(deadline, [&] { return (at = kernel_->state_from(s.task, s.state, start)).has_value(); });
    if (at && *at <= deadline) return {};
    const std::string now = kernel_->state(s.task);
    return "expected task \"" + s.task + "\" " + s.state + " within " + format_duration(s.within) + "; " +
           (now.empty() ? "the kernel has no such task (its tasks: " + kernel_->names() + ")" : "it is " + now);
  }

  Failure operator()(const Step::ExpectCpu &s) {
    const Time start = machine_.now();
    pass(s.window);
    const Time end = machine_.now();
    const double used = end > start ? 100.0 * static_cast<double>(kernel_->running_between(s.task, start, end)) /
                                          static_cast<double>(end - start)
                                    : 0.0;
    if (used >= s.min && used <= s.max) return {};
    char text[128];
    std::snprintf(text, sizeof text,
                  "expected task \"%s\" to use %g%% to %g%% of the processor over %s; it used %.3g%%", s.task.c_str(),
                  s.min, s.max, format_duration(s.window).c_str(), used);
    return std::string(text);
  }

 private:
  // Lets the board run until done() holds or the deadline has passed, in
  // short slices; true when done() held.
  template <class Done>
  bool run_until(Time deadline, Done done, Time slice = kSlice) {
    for (;;) {
      // Looked at before the deadline is checked, so a wait of zero length still judges what is
      // already recorded, and the last slice gets a final look.
      if (done()) return true;
      const Time now = machine_.now();
      if (now >= deadline) return false;
      // The last slice is shortened to end at the deadline.
      machine_.run_until(std::min(deadline, now + slice));
      if (after_slice_()) {
        cut_short = true;
        return false;
      }
      // The last run may have delivered events without moving the time, so done() is asked once
      // more before giving up; looping on would not end.
      if (machine_.now() == now) return done();  // nothing can happen any more
    }
  }

  // With a condition that does not come true, the wait ends at its deadline, when cut short, or
  // when time stands still. A delay of 250ms runs as slices of 100, 100 and 50ms.
  void pass(Time duration) {
    run_until(
        machine_.now() + duration, [] { return false; }, kPassSlice);
  }

  std::string shown_since_cursor() const {
    const std::string &text = seen_.text();
    // A cursor at 0 means that no console step has matched yet, which decides between the two
    // wordings.
    if (cursor_ >= text.size()) return cursor_ == 0 ? "it showed nothing" : "it showed nothing more";
    return std::string(cursor_ == 0 ? "it showed " : "after the last match it showed ") +
           quoted(std::string_view(text).substr(cursor_));
  }

  Board &board_;
  Machine &machine_;
  const std::function<bool()> &after_slice_;
  KernelWatch *kernel_;  // the kernel view, for a scenario with kernel steps
  Observer seen_;
  std::size_t cursor_ = 0;  // console text before it was matched by a step
  Time last_input_ = 0;     // the last press, release or analog input set
};

// The pins the kernel steps name.
std::set<std::string> kernel_pins(const Scenario &scenario) {
  std::set<std::string> pins;
  for (const Step &step : scenario.steps)
    if (const auto *l = std::get_if<Step::ExpectLatency>(&step.action))
      for (const std::string *p : {&l->from, &l->pin})
        if (!p->empty()) pins.insert(*p);
  return pins;
}

}  // namespace

bool uses_kernel(const Scenario &scenario) {
  return std::any_of(scenario.steps.begin(), scenario.steps.end(), [](const Step &s) {
    return std::holds_alternative<Step::ExpectLatency>(s.action) ||
           std::holds_alternative<Step::ExpectTask>(s.action) || std::holds_alternative<Step::ExpectCpu>(s.action);
  });
}

ScenarioEnd run_scenario(Board &board, const Scenario &scenario, bool quiet, const std::function<bool()> &after_slice,
                         kview::Recorder *kernel) {
  Machine &m = board.machine();
  std::optional<KernelWatch> watch;
  if (kernel && uses_kernel(scenario)) {
    watch.emplace(kernel_pins(scenario));
    kernel->add_sink(*watch);
    m.add_listener(*watch);
  }
  struct Unwatch {
    Machine &m;
    kview::Recorder *kernel;
    std::optional<KernelWatch> &watch;
    ~Unwatch() {
      if (!watch) return;
      m.remove_listener(*watch);
      kernel->remove_sink(*watch);
    }
  } unwatch{m, kernel, watch};
  StepRunner runner(board, after_slice, watch ? &*watch : nullptr);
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
