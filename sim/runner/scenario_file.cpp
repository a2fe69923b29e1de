// Reading a scenario file and checking every step against the board
// before the board starts.
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>

#include "sim/runner/kernel_steps.h"
#include "sim/runner/options.h"
#include "sim/runner/scenario.h"

namespace sim::runner {

namespace {

// A problem at a line of the file; the loader stops at the first.
struct Malformed {
  // Counts from 1, because load_scenario prints it as it stands; line_of has already added the 1.
  int line;
  std::string what;
};

// The steps, the parameter a plain value gives ("press: SW1"), and every
// parameter each takes.
struct Kind {
  // kind_named and the tests in Loader::action compare this text, so both have to spell it the
  // same way.
  const char *name;
  // Loader::step stores a plain value under this name without looking it up in params, so it has
  // to be listed there too for the map form to accept it.
  const char *main;
  std::vector<std::string> params;
};
// Adding a row also needs a branch in Loader::action or kernel_action: a name that action doesn't
// test for runs on into the expect-period code at its end.
const Kind kKinds[] = {
    {"wait-console", "text", {"text", "timeout"}},
    {"expect-console", "matches", {"matches", "within"}},
    {"expect-silence", "for", {"for"}},
    {"delay", "duration", {"duration"}},
    {"press", "button", {"button", "hold"}},
    {"release", "button", {"button"}},
    {"expect-pin", "pin", {"pin", "level", "within", "for"}},
    {"set-ain", "input", {"input", "volts", "signal"}},
    {"expect-period", "pin", {"pin", "period", "tolerance", "cycles", "high"}},
    {"expect-latency", "within", {"within", "pin", "task", "from"}},
    {"expect-task", "task", {"task", "state", "within"}},
    {"expect-cpu", "task", {"task", "for", "min", "max"}},
};

// A console step without a timeout gives the board this long; a pin step
// without one judges the pin as it is.
constexpr Time kDefaultConsoleWait = from_ms(1000);
// The range message in action spells out 3.3 V itself, so the two change together. A signal
// description isn't held to this bound here.
constexpr double kMaxVolts = 3.3;
// Keeps the count within what the later cast to unsigned can hold. The message in action repeats
// the number.
constexpr long long kMaxCycles = 1'000'000;

// The separator goes in front of a word once s has text, so {"pin", "level"} gives "pin, level"
// and an empty list gives an empty string.
std::string join(const std::vector<std::string> &words) {
  std::string s;
  for (const auto &w : words) s += (s.empty() ? "" : ", ") + w;
  return s;
}

// Turns the YAML tree into steps, throwing Malformed at the first problem. One Loader reads one
// scenario: held_ carries the pressed buttons from step to step and is not reset by load.
class Loader {
 public:
  explicit Loader(const Board &board) : board_(board) {}

  Scenario load(const YAML::Node &root) {
    Scenario scenario;
    if (!root.IsMap()) throw Malformed{line_of(root, 1), "a scenario is a map: an optional 'name:' and 'steps:'"};
    bool has_steps = false;
    // yaml-cpp hands out both entries when a key is repeated, so duplicates have to be caught
    // here; otherwise a second 'steps:' would append to the first.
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
        // 'steps:' with nothing after it is null, not a sequence, and is refused here as well. A
        // scenario that loads therefore has at least one step.
        if (!steps.IsSequence() || steps.size() == 0)
          throw Malformed{line_of(steps, line), "'steps' is a list of steps, each starting with '-'"};
        // The steps must be read in file order, as the checks on press and release depend on the
        // presses before them.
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

  // Returns a pointer into the static table, or null for an unknown name. Besides finding a step's
  // kind, add uses it to recognise a step name given as a parameter.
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
    // Map entries come in the order they were written, so the step's name must be the first key:
    // with 'hold: 50ms' above 'press: SW1', the unknown step would be 'hold'.
    auto entry = item.begin();
    const std::string name = entry->first.Scalar();
    const Kind *kind = kind_named(name);
    if (!kind) throw Malformed{line, "unknown step '" + name + "' (the steps: " + kind_names() + ")"};
    Params params;
    const YAML::Node value = entry->second;  // a copy: the iterator hands out a temporary
    if (value.IsScalar()) {
      // 'press: SW1' becomes button = SW1. A 'button:' key further down the same step then fails
      // in add as given twice.
      params.emplace(kind->main, value);
    } else if (value.IsMap()) {
      for (const auto &p : value) add(params, *kind, p.first, p.second, line);
    } else if (!value.IsNull()) {
      // A null value passes without an error and adds nothing: after a bare 'expect-pin:' the
      // parameters can follow as further keys of the same step.
      throw Malformed{line, std::string(kind->name) + " takes a value or a map of parameters, not a list"};
    }
    // Starts past the first key, which named the step and whose value has been taken above.
    for (++entry; entry != item.end(); ++entry) add(params, *kind, entry->first, entry->second, line);
    return Step{line, kind->name, action(*kind, params, line)};
  }

  static void add(Params &params, const Kind &kind, const YAML::Node &key, const YAML::Node &value, int line) {
    const std::string name = key.Scalar();
    const int at = line_of(key, line);
    if (std::find(kind.params.begin(), kind.params.end(), name) == kind.params.end()) {
      std::string what =
          std::string(kind.name) + " has no parameter '" + name + "' (it takes " + join(kind.params) + ")";
      // Without its '-', a following 'delay: 1s' becomes one more key of the step above it, so a
      // stray key that names a step gets this hint.
      if (kind_named(name)) what += "; each step starts with its own '-'";
      throw Malformed{at, what};
    }
    // emplace leaves an existing entry alone and reports it, which catches a repeat within the map
    // form, among the later keys, or between the two.
    if (!params.emplace(name, value).second) throw Malformed{at, "'" + name + "' given twice"};
  }

  // Checks the parameters and builds the step's action. It isn't const because press and release
  // update held_. Whatever matches no test before the end is taken as expect-period.
  Step::Action action(const Kind &kind, const Params &p, int line) {
    const std::string k = kind.name;
    if (k == "expect-latency" || k == "expect-task" || k == "expect-cpu") return kernel_action(kind, p, line);
    if (k == "wait-console") {
      const std::string text = scalar(need(p, kind, "text", line), "text", line);
      // An empty text would be found at once, and the runner, which looks up the time of the
      // match's last byte, would ask for the byte before it.
      if (text.empty()) throw Malformed{line, "wait-console: the text is empty"};
      return Step::WaitConsole{text, duration_or(p, "timeout", kDefaultConsoleWait, line)};
    }
    if (k == "expect-console") {
      const YAML::Node &node = need(p, kind, "matches", line);
      const std::string pattern = scalar(node, "matches", line);
      try {
        // Compiled just to see whether it throws; the step keeps the pattern as text and the
        // runner compiles it again with the same flags. Checking here lets the message name the
        // line.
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
      // erase both tests and clears the entry, so the button can be pressed again afterwards. A
      // press with a hold is never entered, as the runner releases that one itself.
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
      // Compared as signed numbers, so that -1 is refused rather than turned into a large unsigned
      // one. With 8 inputs, 0 to 7 pass; with none, every number fails.
      if (n < 0 || n >= static_cast<long long>(board_.analog_inputs())) {
        std::string what = std::string("the ") + board_.name() + " board has no analog input " + input.Scalar();
        what += board_.analog_inputs() ? " (it has 0 to " + std::to_string(board_.analog_inputs() - 1) + ")"
                                       : " (it has none)";
        throw Malformed{line_of(input, line), what};
      }
      // volts: a number as ever; signal: any SIGNAL of --ain.
      const auto description = p.find("signal");
      // With neither parameter given, need reports the missing 'volts'.
      if (description == p.end()) {
        const YAML::Node &volts = need(p, kind, "volts", line);
        const double v = number(volts, "volts", line);
        if (!(v >= 0 && v <= kMaxVolts))
          throw Malformed{line_of(volts, line), "volts: " + volts.Scalar() + " is out of range (0 to 3.3 V)"};
        return Step::SetAin{static_cast<unsigned>(n), AnalogSignal::constant(v)};
      }
      if (p.count("volts"))
        throw Malformed{line_of(description->second, line), "set-ain takes volts or a signal, not both"};
      std::string why;
      const auto signal = parse_analog_signal(scalar(description->second, "signal", line), why);
      if (!signal) throw Malformed{line_of(description->second, line), "signal: " + why};
      return Step::SetAin{static_cast<unsigned>(n), *signal};
    }
    // expect-period
    const std::string pin_name = pin(need(p, kind, "pin", line), line);
    const YAML::Node &period_node = need(p, kind, "period", line);
    const Time period = duration(period_node, "period", line);
    // Has to come before the tolerance check: with a period of 0 and no tolerance, 0 >= 0 would
    // hold there and p.at would throw for the absent key, an exception load_scenario doesn't
    // catch.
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
      // The key is present here: a missing tolerance counts as 0, which is below any period that
      // got this far.
      const YAML::Node &node = p.at("tolerance");
      throw Malformed{line_of(node, line),
                      "tolerance: " + node.Scalar() + " is not shorter than the period, " + period_node.Scalar()};
    }
    std::optional<Time> high;
    if (const auto it = p.find("high"); it != p.end()) {
      high = duration(it->second, "high", line);
      // A high time equal to the period is accepted.
      if (*high > period)
        throw Malformed{line_of(it->second, line),
                        "high: " + it->second.Scalar() + " is longer than the period, " + period_node.Scalar()};
    }
    return Step::ExpectPeriod{pin_name, period, tolerance, static_cast<unsigned>(cycles), high};
  }

  // The steps that judge the kernel view.
  Step::Action kernel_action(const Kind &kind, const Params &p, int line) const {
    const std::string k = kind.name;
    if (k == "expect-latency") {
      const Time within = duration(need(p, kind, "within", line), "within", line);
      const bool has_pin = p.count("pin") != 0, has_task = p.count("task") != 0;
      // One comparison refuses both wrong cases, the two given together and neither given.
      if (has_pin == has_task) throw Malformed{line, "expect-latency: give either 'pin' or 'task', what is awaited"};
      // An empty string stands for a parameter not given. The runner goes by that: an empty pin
      // means it awaits the task, an empty from means it measures from the last input step.
      Step::ExpectLatency s{"", "", "", within};
      if (has_pin) s.pin = pin(p.at("pin"), line);
      if (has_task) s.task = task(p.at("task"), line);
      if (const auto it = p.find("from"); it != p.end()) s.from = pin(it->second, line);
      return s;
    }
    if (k == "expect-task") {
      std::string state = "running";
      if (const auto it = p.find("state"); it != p.end()) {
        state = scalar(it->second, "state", line);
        if (!KernelWatch::is_state(state))
          throw Malformed{line_of(it->second, line),
                          "state: '" + state + "' is none of running, ready, blocked, delayed"};
      }
      // Without 'within' the deadline is the step's own start, so the runner asks for the state
      // once and lets no time pass.
      return Step::ExpectTask{task(need(p, kind, "task", line), line), state, duration_or(p, "within", 0, line)};
    }
    const Time window = duration(need(p, kind, "for", line), "for", line);
    // The runner divides the task's running time by the window's length and would take a share of
    // 0% for a window of no time.
    if (window == 0) throw Malformed{line, "expect-cpu: 'for' is a window longer than 0s"};
    // A missing bound leaves its side open: 'max: 5%' alone asks for 0 to 5 percent. Equal bounds
    // are allowed.
    const double min = percent_or(p, "min", 0, line), max = percent_or(p, "max", 100, line);
    if (min > max) throw Malformed{line, "expect-cpu: min is above max"};
    return Step::ExpectCpu{task(need(p, kind, "task", line), line), window, min, max};
  }

  static std::string task(const YAML::Node &node, int line) {
    const std::string name = scalar(node, "task", line);
    if (name.empty()) throw Malformed{line_of(node, line), "task: the task's name is empty"};
    return name;
  }

  // "90%" or 90: from 0 to 100.
  static double percent_or(const Params &p, const std::string &name, double otherwise, int line) {
    const auto it = p.find(name);
    if (it == p.end()) return otherwise;
    std::string text = scalar(it->second, name, line);
    // Takes off a single sign: "90%" is read as 90, while "90%%" and a lone "%" are left as text
    // that number refuses.
    if (!text.empty() && text.back() == '%') text.pop_back();
    // The node made from the shortened text has no position of its own, so the line of the
    // original value is passed for the message.
    const double v = number(YAML::Node(text), name, line_of(it->second, line));
    if (v < 0 || v > 100)
      throw Malformed{line_of(it->second, line), name + ": " + it->second.Scalar() + " is not 0% to 100%"};
    return v;
  }

  // The reference points into p, so it holds for as long as the map does; step keeps that map
  // alive until action has returned.
  static const YAML::Node &need(const Params &p, const Kind &kind, const std::string &name, int line) {
    const auto it = p.find(name);
    if (it == p.end()) throw Malformed{line, std::string(kind.name) + " needs '" + name + "'"};
    return it->second;
  }

  // A key with nothing after it is null and is refused here, whereas a quoted empty string is a
  // scalar and passes; callers that need text check for that themselves.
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

  // The default stands in for a missing key alone; a value that is given but malformed still
  // throws.
  static Time duration_or(const Params &p, const std::string &name, Time otherwise, int line) {
    const auto it = p.find(name);
    return it == p.end() ? otherwise : duration(it->second, name, line);
  }

  static long long integer(const YAML::Node &node, const std::string &what, int line) {
    const std::string text = scalar(node, what, line);
    try {
      // The conversion must use up the whole text and fit the type, so "2.5" and a number too
      // large for long long both end in the handler.
      return node.as<long long>();
    } catch (const YAML::Exception &) {
      throw Malformed{line_of(node, line), what + ": '" + text + "' is not a whole number"};
    }
  }

  static double number(const YAML::Node &node, const std::string &what, int line) {
    const std::string text = scalar(node, what, line);
    try {
      const double v = node.as<double>();
      // YAML reads .inf and .nan as doubles. They drop out of the try block to the same error as
      // text that is no number, so the range checks of the callers see finite values.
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
    // The name has to equal one of the board's pin names exactly, including case.
    const auto pins = board_.pins();
    if (std::find(pins.begin(), pins.end(), name) == pins.end())
      throw Malformed{line_of(node, line), std::string("the ") + board_.name() + " board has no pin '" + name +
                                               "' (pins are named like PN0)"};
    return name;
  }

  const Board &board_;
  // Entries may be left when the last step is read: a button may stay down to the end of the
  // scenario.
  std::map<std::string, int> held_;  // buttons pressed without a hold: line of the press
};

}  // namespace

std::optional<Scenario> load_scenario(const std::string &path, const Board &board, std::string &error) {
  struct stat st {};
  // Tested first because opening a directory as a file can succeed on POSIX systems and would then
  // fail less clearly on reading. If stat itself fails, the open below reports why.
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
    // YAML::Load builds the tree before the Loader looks at any step, so a syntax error further
    // down is reported ahead of a wrong step above it.
    Scenario scenario = Loader(board).load(YAML::Load(in));
    scenario.file = path;
    return scenario;
  } catch (const YAML::ParserException &e) {
    // The parser's mark counts from 0, unlike Malformed::line below, which is printed unchanged.
    error = path + ":" + std::to_string(e.mark.line + 1) + ": not valid YAML: " + e.msg;
  } catch (const Malformed &m) {
    error = path + ":" + std::to_string(m.line) + ": " + m.what;
  }
  return std::nullopt;
}

}  // namespace sim::runner
