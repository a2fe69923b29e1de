#include "sim/runner/options.h"

#include <cmath>
#include <cstdlib>

namespace sim::runner {

namespace {
constexpr Time kDefaultHold = from_ms(50);

std::optional<double> parse_number(const std::string &text) {
  if (text.empty()) return std::nullopt;
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || text[0] == '+' || text[0] == '-' ||
      text.find_first_of("eExXnNiI") != std::string::npos)
    return std::nullopt;
  return v;
}
}  // namespace

std::optional<Time> parse_duration(const std::string &text) {
  static const struct {
    const char *suffix;
    double ns;
  } units[] = {{"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
  for (const auto &u : units) {
    const std::string suffix = u.suffix;
    if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string number = text.substr(0, text.size() - suffix.size());
    // "ms" also ends in "s": the number part must be a number on its own.
    const auto v = parse_number(number);
    if (!v) continue;
    const double ns = *v * u.ns;
    if (ns > 1e15) return std::nullopt;  // beyond eleven days of virtual time
    return from_ns(static_cast<std::uint64_t>(std::llround(ns)));
  }
  return std::nullopt;
}

const char *usage() {
  return "usage: kx sim IMAGE [options]\n"
         "  --for DURATION          virtual time to run (500ms, 2s, 1500us); default 10s\n"
         "  --press BUTTON@TIME[:HOLD]  press SW1 or SW2 at a virtual time, held 50ms unless given\n"
         "  --ain N=VOLTS           set analog input N (0-3) to 0..3.3 V\n"
         "  --console FILE          write the raw bytes sent on UART0\n"
         "  --trace FILE            write the events as JSON Lines\n"
         "  --vcd FILE              write the pin levels as a VCD waveform\n"
         "  --bounce                the buttons bounce for a few milliseconds when pressed and released\n"
         "  --realtime              run at wall-clock pace; keys 1 and 2 press SW1 and SW2, q quits\n"
         "  --quiet                 print nothing but errors\n"
         "  --speed                 print the speed: virtual seconds per wall second\n";
}

std::optional<Options> parse_options(int argc, char **argv, std::string &error) {
  Options o;
  auto value = [&](int &i, const std::string &name) -> std::optional<std::string> {
    if (i + 1 >= argc) {
      error = "option " + name + " needs a value";
      return std::nullopt;
    }
    return std::string(argv[++i]);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--realtime") {
      o.realtime = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--bounce") {
      o.bounce = true;
    } else if (arg == "--speed") {
      o.speed = true;
    } else if (arg == "--for") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      o.duration = parse_duration(*v);
      if (!o.duration) {
        error = "--for: '" + *v + "' is not a duration such as 500ms, 2s or 1500us";
        return std::nullopt;
      }
    } else if (arg == "--press") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      const auto at = v->find('@');
      if (at == std::string::npos) {
        error = "--press: '" + *v + "' is not BUTTON@TIME[:HOLD]";
        return std::nullopt;
      }
      Press p{v->substr(0, at), 0, kDefaultHold};
      if (p.button != "SW1" && p.button != "SW2") {
        error = "--press: unknown button '" + p.button + "' (the buttons are SW1 and SW2)";
        return std::nullopt;
      }
      std::string when = v->substr(at + 1), hold;
      if (const auto colon = when.find(':'); colon != std::string::npos) {
        hold = when.substr(colon + 1);
        when = when.substr(0, colon);
      }
      const auto t = parse_duration(when);
      if (!t) {
        error = "--press: '" + when + "' is not a time such as 500ms or 2s";
        return std::nullopt;
      }
      p.at = *t;
      if (!hold.empty()) {
        const auto h = parse_duration(hold);
        if (!h || *h == 0) {
          error = "--press: hold '" + hold + "' is not a duration such as 50ms";
          return std::nullopt;
        }
        p.hold = *h;
      }
      o.presses.push_back(p);
    } else if (arg == "--ain") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      const auto eq = v->find('=');
      const auto channel = eq == std::string::npos ? std::nullopt : parse_number(v->substr(0, eq));
      if (!channel || *channel != std::floor(*channel) || *channel > 3) {
        error = "--ain: '" + *v + "' is not N=VOLTS with N from 0 to 3";
        return std::nullopt;
      }
      const auto volts = parse_number(v->substr(eq + 1));
      if (!volts || *volts > 3.3) {
        error = "--ain: voltage '" + v->substr(eq + 1) + "' is not from 0 to 3.3 V";
        return std::nullopt;
      }
      o.inputs.push_back({static_cast<unsigned>(*channel), *volts});
    } else if (arg == "--console" || arg == "--trace" || arg == "--vcd") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      (arg == "--console" ? o.console_file : arg == "--trace" ? o.trace_file : o.vcd_file) = *v;
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace sim::runner
