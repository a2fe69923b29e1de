#include "sim/runner/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim::runner {

namespace {
constexpr Time kDefaultHold = from_ms(50);
constexpr Time kDefaultDuration = from_ms(10000);

// "2 s", "1.5 s", "0.0005 s": a virtual time for a message.
std::string seconds(Time t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g s", static_cast<double>(to_ns(t)) / 1e9);
  return buf;
}

// A press must start before the end of the run, and after the release of
// the button's previous press: at the same instant, the order of a release
// and a press would decide whether the button ends up held.
bool check_presses(const Options &o, std::string &error) {
  const Time end = run_end(o);
  for (const Press &p : o.presses) {
    if (p.at >= end) {
      error = "--press " + p.spelled + ": the run ends at " + seconds(end) + ", so the press could not act";
      return false;
    }
  }
  std::vector<const Press *> by_time;
  for (const Press &p : o.presses) by_time.push_back(&p);
  std::stable_sort(by_time.begin(), by_time.end(), [](const Press *a, const Press *b) { return a->at < b->at; });
  for (std::size_t i = 0; i < by_time.size(); ++i) {
    for (std::size_t j = i + 1; j < by_time.size(); ++j) {
      const Press &held = *by_time[i], &next = *by_time[j];
      if (next.button != held.button) continue;
      if (next.at <= held.at + held.hold) {
        error = "--press " + next.spelled + ": " + held.button + " is still held from " + held.spelled + " until " +
                seconds(held.at + held.hold) + "; press it again after the release";
        return false;
      }
      break;  // later presses of this button are checked against `next`
    }
  }
  return true;
}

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
    if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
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

// A run that a person drives (in real time, from the page, under gdb) goes
// on until they end it, unless --for says otherwise.
Time run_end(const Options &o) {
  return o.duration.value_or(o.realtime || o.web_port || o.gdb_port ? kNever : kDefaultDuration);
}

const char *usage() {
  return "usage: kx sim IMAGE [options]\n"
         "  --for DURATION          virtual time to run (500ms, 2s, 1500us); default 10s\n"
         "  --press BUTTON@TIME[:HOLD]  press SW1 or SW2 at a virtual time, held 50ms unless given;\n"
         "                          before the end of the run, and after the button's previous release\n"
         "  --ain N=VOLTS           set analog input N (0-3) to 0..3.3 V\n"
         "  --console FILE          write the raw bytes sent on UART0\n"
         "  --trace FILE            write the events as JSON Lines, inputs included\n"
         "  --vcd FILE              write every pin, the buttons and the analog inputs as a VCD waveform\n"
         "  --scenario FILE         run the steps of a YAML scenario file and judge them, instead of --for\n"
         "  --bounce                the buttons bounce for a few milliseconds when pressed and released\n"
         "  --realtime              run at wall-clock pace until q or Ctrl-C; keys 1 and 2 press SW1\n"
         "                          and SW2, h or ? shows the keys\n"
         "  --web [PORT]            serve a live page of the board on 127.0.0.1:PORT (none or 0: a free\n"
         "                          port; the URL is printed) and run at wall-clock pace as --realtime\n"
         "  --quiet                 print nothing but errors\n"
         "  --speed                 print the speed: virtual seconds per wall second\n"
         "  --core host|arm         the core that runs the image: the host-compiled firmware (the\n"
         "                          default), or the exact target image on an instruction-level core\n"
         "  --elf FILE              the target image the arm core runs (default: the build's)\n"
         "  --stacks                at the end, each task's unused stack and main's stack use (arm core)\n"
         "  --gdb PORT              on the arm core: start stopped at reset and serve gdb on\n"
         "                          127.0.0.1:PORT (gdb-multiarch IMAGE.elf -ex 'target remote :PORT');\n"
         "                          the run goes on until gdb ends it, or to --for, where gdb sees it exit\n"
         "  --gdb-port-file FILE    as --gdb, on a free port whose number is written to FILE (a line)\n"
         "                          once it is listened on\n"
         "  --gdb-detach stop|run   when gdb detaches or drops: the board stays stopped for the next\n"
         "                          gdb (stop, the default) or runs on until one attaches (run)\n"
         "  --step-polls            make every poll of the firmware's busy-waits one by one, as\n"
         "                          slowly as the chip does; the run is the same\n"
         "Ctrl-C ends any run at the time reached, with every output complete.\n"
         "exit status:\n"
         "  0    the run went to its end (or q); a stop outside an exception handler is no failure\n"
         "  1    a scenario step failed\n"
         "  2    bad usage: an unknown or malformed option, an input that cannot act, an output\n"
         "       that cannot be opened or is named twice; nothing ran and no file was touched\n"
         "  3    the firmware stopped in an exception handler (a fault handler, the default\n"
         "       handler, the stack-overflow hook)\n"
         "  4    the board reported a diagnostic (a bus fault, a kernel call above the ceiling, ...)\n"
         "  5    an output could not be written (the run stops there)\n"
         "  130  interrupted by Ctrl-C (143: by SIGTERM)\n"
         "When several apply, the first of 5, 130/143, 3, 4, 1 wins; the reasons go to stderr.\n";
}

std::optional<Options> parse_options(int argc, char **argv, std::string &error) {
  Options o;
  bool detach_given = false;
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
    } else if (arg == "--stacks") {
      o.stacks = true;
    } else if (arg == "--core") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      if (*v != "host" && *v != "arm") {
        error = "--core: '" + *v + "' is not a core (host or arm)";
        return std::nullopt;
      }
      o.core = *v;
    } else if (arg == "--elf") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      o.elf_file = *v;
    } else if (arg == "--step-polls") {
      o.step_polls = true;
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
      Press p{v->substr(0, at), 0, kDefaultHold, *v};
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
    } else if (arg == "--gdb") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      const auto port = parse_number(*v);
      if (!port || *port != std::floor(*port) || *port < 1 || *port > 65535) {
        error = "--gdb: '" + *v + "' is not a port number from 1 to 65535";
        return std::nullopt;
      }
      o.gdb_port = static_cast<std::uint16_t>(*port);
    } else if (arg == "--web") {
      // The port is optional: a number next, or none.
      o.web_port = 0;
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        const std::string v = argv[++i];
        const auto port = parse_number(v);
        if (!port || *port != std::floor(*port) || *port > 65535) {
          error = "--web: '" + v + "' is not a port number from 0 to 65535";
          return std::nullopt;
        }
        o.web_port = static_cast<std::uint16_t>(*port);
      }
    } else if (arg == "--gdb-port-file") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = "--gdb-port-file: the file name is empty";
        return std::nullopt;
      }
      o.gdb_port_file = *v;
    } else if (arg == "--gdb-detach") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      if (*v != "stop" && *v != "run") {
        error = "--gdb-detach: '" + *v + "' is neither stop nor run";
        return std::nullopt;
      }
      o.gdb_run_on = *v == "run";
      detach_given = true;
    } else if (arg == "--console" || arg == "--trace" || arg == "--vcd") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = "option " + arg + " needs a file name, not an empty one";
        return std::nullopt;
      }
      (arg == "--console" ? o.console_file : arg == "--trace" ? o.trace_file : o.vcd_file) = *v;
    } else if (arg == "--scenario") {
      auto v = value(i, arg);
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = "--scenario: the file name is empty";
        return std::nullopt;
      }
      o.scenario_file = *v;
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  // The steps decide how long a scenario runs and when its buttons are
  // pressed, in virtual time.
  if (!o.scenario_file.empty() && o.web_port) {
    error = "--scenario: the steps run the board in virtual time; --web does not go with it";
    return std::nullopt;
  }
  if (!o.scenario_file.empty() && (o.duration || o.realtime || !o.presses.empty())) {
    error = std::string("--scenario: the steps set how long the run lasts and when buttons are pressed; ") +
            (o.duration   ? "--for"
             : o.realtime ? "--realtime"
                          : "--press") +
            " does not go with it";
    return std::nullopt;
  }
  if (!o.help && !check_presses(o, error)) return std::nullopt;
  if (!o.gdb_port_file.empty()) {
    if (o.gdb_port) {
      error = "--gdb-port-file serves on a free port; it does not go with --gdb PORT";
      return std::nullopt;
    }
    o.gdb_port = 0;
  }
  if (!o.help && detach_given && !o.gdb_port) {
    error = "--gdb-detach says what happens when gdb leaves; it needs --gdb PORT or --gdb-port-file FILE";
    return std::nullopt;
  }
  return o;
}

}  // namespace sim::runner
