/*
 * Turns the command line into an Options value, driven by one table of declarations that also
 * supplies the usage text. Parsing has two stages. First each word is looked up in the table and
 * its value stored through a flag, a file name or an apply function, while a map remembers what
 * was given. Once every word is read, the checks of the given options compare them with one
 * another, so the order on the command line does not matter. A message travels up as a string,
 * where empty means no problem, and the first one found ends the parse.
 */
#include "sim/runner/options.h"

#include "sim/runner/button_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace sim::runner {

namespace {
constexpr Time kDefaultHold = from_ms(50);
constexpr Time kDefaultDuration = from_ms(10000);

// "2 s", "1.5 s", "0.0005 s": a virtual time for a message.
std::string seconds(Time t) {
  char buf[32];
  // Nine significant digits without trailing zeros: 1500000 ns prints as "0.0015 s".
  std::snprintf(buf, sizeof buf, "%.9g s", static_cast<double>(to_ns(t)) / 1e9);
  return buf;
}

std::optional<double> parse_number(const std::string &text) {
  if (text.empty()) return std::nullopt;
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod takes more than a plain decimal, so the rest is refused here: trailing text ("80x"),
  // signs, exponents ("1e3"), hexadecimal ("0x10"), and the words for infinity and not-a-number.
  if (end != text.c_str() + text.size() || !std::isfinite(v) || text[0] == '+' || text[0] == '-' ||
      text.find_first_of("eExXnNiI") != std::string::npos)
    return std::nullopt;
  return v;
}

std::optional<unsigned> parse_port(const std::string &text, unsigned lowest) {
  const auto port = parse_number(text);
  // The range is tested while the number is still a double, so the cast below cannot overflow. A
  // fraction such as 80.5 is refused, not rounded.
  if (!port || *port != std::floor(*port) || *port < lowest || *port > 65535) return std::nullopt;
  return static_cast<unsigned>(*port);
}

// The options given so far: each one's first value (empty for a switch).
using Given = std::map<std::string, std::string>;

// Reads one option's value into the options; returns what is wrong with
// it, to follow "NAME: ", or nothing.
using Apply = std::string (*)(Options &, const std::string &value);
// Once every option is read, a given option's agreement with the others:
// the whole message of what is wrong, or nothing.
using Check = std::string (*)(const Options &, const Given &);

// What a second use of an option does: refused unless it gives the same
// value again (a run has one length, one core), replaces the first (an
// output file named again), or adds to it (each press).
enum class Repeat { kOnce, kLast, kEach };

// One option. It is read by one of: `flag` (a switch that sets it), `file`
// (a file name, stored as given but refused when empty) or `apply`.
struct Declaration {
  // The name is also the key in Given and the prefix of every message about the option.
  const char *name;
  const char *value = nullptr;  // what follows it: none for a switch, "[PORT]" when it may be left out
  const char *help = nullptr;   // a line of the usage text; more lines after '\n'
  bool Options::*flag = nullptr;
  std::string Options::*file = nullptr;
  Apply apply = nullptr;
  Repeat repeat = Repeat::kOnce;
  Check check = nullptr;
};

// The bracket shown in the usage text is also what tells the parser that the value may be left
// out.
bool optional_value(const Declaration &s) { return s.value && s.value[0] == '['; }

// A press must start before the end of the run, and after the release of
// the button's previous press: at the same instant, the order of a release
// and a press would decide whether the button ends up held.
std::string check_presses(const Options &o, const Given &) {
  // This needs the final duration and mode, which is why presses are checked after all options are
  // read and not in apply_press.
  const Time end = run_end(o);
  for (const Press &p : o.presses) {
    // With --for 2s a press at 2s is refused and one at 1.9s accepted. A --press held past the end
    // is accepted too; only a press from another option must also have its release before the end.
    if (p.at >= end)
      return p.from + " " + p.spelled + ": the run ends at " + seconds(end) + ", so the press could not act";
    // A script's release is a row of its own: it too must act.
    if (p.from != "--press" && p.hold != kNever - p.at && p.at + p.hold >= end)
      return p.from + " " + p.spelled + ": the run ends at " + seconds(end) + ", before " + p.button +
             "'s release at " + seconds(p.at + p.hold);
  }
  // Pointers are sorted, not the presses, because the options are const here and keep the order in
  // which they were given.
  std::vector<const Press *> by_time;
  for (const Press &p : o.presses) by_time.push_back(&p);
  // Stable, so of two presses at the same time the one given later is the one the message
  // complains about.
  std::stable_sort(by_time.begin(), by_time.end(), [](const Press *a, const Press *b) { return a->at < b->at; });
  for (std::size_t i = 0; i < by_time.size(); ++i) {
    // Looking as far as the next press of the same button is enough: if that one starts after this
    // release, so do all that follow it in time.
    for (std::size_t j = i + 1; j < by_time.size(); ++j) {
      const Press &held = *by_time[i], &next = *by_time[j];
      if (next.button != held.button) continue;
      // Equality counts as still held: SW1@1s:500ms is released at 1.5 s, so another SW1 press at
      // 1.5 s is refused and one at 1.6 s passes.
      if (next.at <= held.at + held.hold) {
        const std::string from = held.from == next.from ? "" : held.from + " ";
        // A hold of kNever - at has no release to print as a time, so the message says "the end"
        // instead.
        const std::string until = held.hold == kNever - held.at ? "the end" : seconds(held.at + held.hold);
        return next.from + " " + next.spelled + ": " + held.button + " is still held from " + from + held.spelled +
               " until " + until + "; press it again after the release";
      }
      break;  // later presses of this button are checked against `next`
    }
  }
  return {};
}

// Splits at the first '@' and then at the first ':' after it: "SW1@1s:200ms" becomes button SW1,
// time 1s and hold 200ms. The press is added only when all parts are good.
std::string apply_press(Options &o, const std::string &v) {
  const auto at = v.find('@');
  if (at == std::string::npos) return "'" + v + "' is not BUTTON@TIME[:HOLD]";
  // The fields not listed keep their defaults; `from` stays "--press", which check_presses uses to
  // tell these from the presses of a script.
  Press p{v.substr(0, at), 0, kDefaultHold, v};
  if (p.button != "SW1" && p.button != "SW2") return "unknown button '" + p.button + "' (the buttons are SW1 and SW2)";
  std::string when = v.substr(at + 1), hold, why;
  if (const auto colon = when.find(':'); colon != std::string::npos) {
    hold = when.substr(colon + 1);
    when = when.substr(0, colon);
  }
  const auto t = parse_duration(when, &why);
  if (!t) return why;
  p.at = *t;
  // A missing or empty hold leaves the default of 50 ms set above.
  if (!hold.empty()) {
    const auto h = parse_duration(hold, &why);
    if (!h) return "hold " + why;
    // With no hold the press and its release would fall on the same instant, the case
    // check_presses also rules out between two presses.
    if (*h == 0) return "hold '" + hold + "' is no time at all; a press is held 50ms unless given";
    p.hold = *h;
  }
  o.presses.push_back(p);
  return {};
}

std::string apply_ain(Options &o, const std::string &v) {
  const auto eq = v.find('=');
  // Without '=' the channel stays empty and the next test returns, so `eq` is a real position when
  // the signal is cut out below. A negative channel needs no test of its own, as parse_number
  // refuses the sign.
  const auto channel = eq == std::string::npos ? std::nullopt : parse_number(v.substr(0, eq));
  if (!channel || *channel != std::floor(*channel) || *channel > 3)
    return "'" + v + "' is not N=SIGNAL with N from 0 to 3";
  const auto n = static_cast<unsigned>(*channel);
  // --ain is declared as repeatable, so read_one lets every use through and a second signal for
  // one input has to be caught here.
  for (const AnalogInput &in : o.inputs)
    if (in.channel == n) return "'" + v + "' sets input " + std::to_string(n) + " again; set each input once";
  std::string why;
  const auto signal = parse_analog_signal(v.substr(eq + 1), why);
  if (!signal) return why;
  o.inputs.push_back({n, *signal});
  return {};
}

// The debug server: on the exact image only, and it runs the board itself.
std::string check_gdb(const Options &o, const Given &given) {
  // Asks which options were given instead of looking at gdb_port, because parse_options has by now
  // set gdb_port to 0 for --gdb-port-file as well.
  if (given.count("--gdb") && given.count("--gdb-port-file"))
    return "--gdb-port-file serves on a free port; it does not go with --gdb PORT";
  // The host core runs a host compilation that gdb's view of the ELF does not match.
  if (o.core != "arm") return "--gdb: only the arm core serves gdb (add --core arm)";
  if (!o.scenario_file.empty()) return "--gdb: not with --scenario";
  if (o.web_port) return "--gdb: not with --web";
  return {};
}

// The steps decide how long a scenario runs and when its buttons are
// pressed, in virtual time.
std::string check_scenario(const Options &o, const Given &) {
  if (o.web_port) return "--scenario: the steps run the board in virtual time; --web does not go with it";
  // The message names the first conflict in the order --for, --realtime, presses. Reading
  // presses.front() is valid there: if the first two are unset, this condition holds only because
  // the list is not empty.
  if (o.duration || o.realtime || !o.presses.empty())
    return std::string("--scenario: the steps set how long the run lasts and when buttons are pressed; ") +
           (o.duration   ? "--for"
            : o.realtime ? "--realtime"
                         : o.presses.front().from) +
           " does not go with it";
  return {};
}

// The order of the rows is the order of the usage text and of the checks, so it also decides which
// message appears when several checks would fail. Each row needs a flag, a file or an apply
// function, since read_one calls apply without a test when the other two are null. Two options may
// share a check, which then runs once for each of them given.
const Declaration kOptions[] = {
    {.name = "--for",
     .value = "DURATION",
     .help = "virtual time to run (500ms, 2s, 1500us); default 10s",
     .apply =
         [](Options &o, const std::string &v) {
           std::string why;
           // On failure the duration stays empty and `why` holds the reason, which read_one puts
           // after "--for: ".
           o.duration = parse_duration(v, &why);
           return o.duration ? std::string() : why;
         }},
    {.name = "--press",
     .value = "BUTTON@TIME[:HOLD]",
     .help = "press SW1 or SW2 at a virtual time, held 50ms unless given;\n"
             "before the end of the run, and after the button's previous release",
     .apply = apply_press,
     .repeat = Repeat::kEach,
     .check = check_presses},
    {.name = "--buttons",
     .value = "FILE",
     .help = "press and release the buttons as a CSV file says: TIME,BUTTON,LEVEL[,bounce]\n"
             "a row each (1 pressed, 0 released); checked as --press",
     .apply = [](Options &o, const std::string &v) { return read_button_script(v, o.presses); },
     .check = check_presses},
    {.name = "--ain",
     .value = "N=SIGNAL",
     .help = "put a signal on analog input N (0-3): VOLTS (0..3.3),\n"
             "sine:OFFSET,AMPLITUDE,FREQ[,PHASE], square:LOW,HIGH,FREQ[,DUTY],\n"
             "triangle:LOW,HIGH,FREQ, ramp:FROM,TO,DURATION, noise:MEAN,SD[,SEED],\n"
             "file:PATH[:linear][:repeat] (CSV of seconds and volts)",
     .apply = apply_ain,
     .repeat = Repeat::kEach},
    {.name = "--console",
     .value = "FILE",
     .help = "write the raw bytes sent on UART0",
     .file = &Options::console_file,
     .repeat = Repeat::kLast},
    {.name = "--trace",
     .value = "FILE",
     .help = "write the events as JSON Lines, inputs included",
     .file = &Options::trace_file,
     .repeat = Repeat::kLast},
    {.name = "--vcd",
     .value = "FILE",
     .help = "write every pin, the buttons and the analog inputs as a VCD waveform",
     .file = &Options::vcd_file,
     .repeat = Repeat::kLast},
    {.name = "--kernel-trace",
     .value = "FILE",
     .help = "write the kernel's tasks, interrupts, calls and objects as a Trace\n"
             "Event file (JSON) for Perfetto's viewer or chrome://tracing",
     .file = &Options::kernel_trace_file,
     .repeat = Repeat::kLast},
    {.name = "--ctf",
     .value = "DIR",
     .help = "write the same as a Common Trace Format trace in DIR (made if\n"
             "missing): its metadata and one stream; babeltrace2 DIR prints it",
     .file = &Options::ctf_dir,
     .repeat = Repeat::kLast},
    {.name = "--kernel-stats",
     .help = "at the end, a table per task, interrupt and kernel object, and the\n"
             "response times from button presses to LED changes",
     .apply = [](Options &o, const std::string &) { return o.kernel_stats = true, std::string(); }},
    {.name = "--scenario",
     .value = "FILE",
     .help = "run the steps of a YAML scenario file and judge them, instead of --for",
     .file = &Options::scenario_file,
     .check = check_scenario},
    {.name = "--bounce",
     .help = "the buttons bounce for a few milliseconds when pressed and released",
     .flag = &Options::bounce},
    {.name = "--realtime",
     .help = "run at wall-clock pace until q or Ctrl-C; keys 1 and 2 press SW1\n"
             "and SW2, h or ? shows the keys",
     .flag = &Options::realtime},
    {.name = "--web",
     .value = "[PORT]",
     .help = "serve a live page of the board on 127.0.0.1:PORT (none or 0: a free\n"
             "port; the URL is printed) and run at wall-clock pace as --realtime",
     .apply =
         [](Options &o, const std::string &v) {
           // A bare --web arrives as an empty value and means the same as --web 0, a free port.
           // The explicit optional gives both branches of the conditional one type.
           const auto port = v.empty() ? std::optional<unsigned>(0) : parse_port(v, 0);
           if (!port) return "'" + v + "' is not a port number from 0 to 65535";
           // parse_port has limited the number to 65535, so narrowing it to 16 bits loses nothing.
           o.web_port = static_cast<std::uint16_t>(*port);
           // Written out instead of {} because all returns of a lambda with a deduced type must
           // agree on that type.
           return std::string();
         }},
    {.name = "--quiet", .help = "print nothing but errors", .flag = &Options::quiet},
    {.name = "--speed", .help = "print the speed: virtual seconds per wall second", .flag = &Options::speed},
    {.name = "--core",
     .value = "host|arm",
     .help = "the core that runs the image: the host-compiled firmware (the\n"
             "default), or the exact target image on an instruction-level core",
     .apply =
         [](Options &o, const std::string &v) {
           if (v != "host" && v != "arm") return "'" + v + "' is not a core (host or arm)";
           o.core = v;
           return std::string();
         }},
    {.name = "--elf",
     .value = "FILE",
     .help = "the target image the arm core runs (default: the build's)",
     .file = &Options::elf_file},
    {.name = "--stacks",
     .help = "at the end, each task's unused stack and main's stack use (arm core)",
     .flag = &Options::stacks,
     .check =
         [](const Options &o, const Given &) {
           return o.core == "arm" ? std::string()
                                  : "--stacks: the host core runs the tasks on host stacks; the target's stacks are on "
                                    "the arm core (add --core arm)";
         }},
    {.name = "--coverage",
     .value = "FILE",
     .help = "write FILE, an lcov tracefile: the lines, functions and conditional\n"
             "branches of the image's sources that ran, with their counts (arm core)",
     .file = &Options::coverage_file,
     .check =
         [](const Options &o, const Given &) {
           return o.core == "arm" ? std::string()
                                  : "--coverage: coverage is of the exact target image, an arm-core feature (add "
                                    "--core arm)";
         }},
    {.name = "--gdb",
     .value = "PORT",
     .help = "on the arm core: start stopped at reset and serve gdb on\n"
             "127.0.0.1:PORT (gdb-multiarch IMAGE.elf -ex 'target remote :PORT');\n"
             "the run goes on until gdb ends it, or to --for, where gdb sees it exit",
     .apply =
         [](Options &o, const std::string &v) {
           // Zero is refused here, unlike for --web: a free port is asked for with
           // --gdb-port-file, which has a place to report the number.
           const auto port = parse_port(v, 1);
           if (!port) return "'" + v + "' is not a port number from 1 to 65535";
           o.gdb_port = static_cast<std::uint16_t>(*port);
           return std::string();
         },
     .check = check_gdb},
    {.name = "--gdb-port-file",
     .value = "FILE",
     .help = "as --gdb, on a free port whose number is written to FILE (a line)\n"
             "once it is listened on",
     .file = &Options::gdb_port_file,
     .check = check_gdb},
    {.name = "--gdb-detach",
     .value = "stop|run",
     .help = "when gdb detaches or drops: the board stays stopped for the next\n"
             "gdb (stop, the default) or runs on until one attaches (run)",
     .apply =
         [](Options &o, const std::string &v) {
           if (v != "stop" && v != "run") return "'" + v + "' is neither stop nor run";
           o.gdb_run_on = v == "run";
           return std::string();
         },
     .check =
         [](const Options &o, const Given &) {
           // Covers both ways of asking for gdb, since parse_options fills gdb_port for
           // --gdb-port-file before any check runs. It tests that a port is present, so a port of
           // 0 passes.
           return o.gdb_port ? std::string()
                             : "--gdb-detach says what happens when gdb leaves; it needs --gdb PORT or "
                               "--gdb-port-file FILE";
         }},
    {.name = "--step-polls",
     .help = "make every poll of the firmware's busy-waits one by one, as\n"
             "slowly as the chip does (on the arm core, every pass of the\n"
             "loops it would skip); the run is the same",
     .flag = &Options::step_polls},
    {.name = "--help", .flag = &Options::help},
};

// Matches whole names only; null when there is none. Since -h is turned into --help first, it is
// recorded in Given under the long name.
const Declaration *find(const std::string &word) {
  const std::string name = word == "-h" ? "--help" : word;
  for (const Declaration &s : kOptions)
    if (name == s.name) return &s;
  return nullptr;
}

// Reads one option and its value; returns the whole message of what is wrong.
std::string read_one(const Declaration &s, const std::string &value, Options &o, Given &given) {
  // emplace keeps an entry that is already there, so `earlier` points at the first value given,
  // also for options whose later values replace it in Options.
  const auto [earlier, first] = given.emplace(s.name, value);
  // The texts are compared, not their meaning: --for 2s twice passes, but 2s and then 2000ms is
  // refused. A repeated switch has no value to disagree and just sets its flag again.
  if (!first && s.value && s.repeat == Repeat::kOnce) {
    // Returning before the value is applied matters for --buttons: reading the same script again
    // would add all its presses a second time.
    if (earlier->second == value) return {};  // the same again changes nothing
    return std::string(s.name) + ": given twice, '" + earlier->second + "' and '" + value + "'; give it once";
  }
  std::string problem;
  if (s.flag) {
    o.*s.flag = true;
  } else if (s.file) {
    // The empty name is still stored below, but the message makes parse_options return no options
    // at all.
    if (value.empty()) problem = "the file name is empty";
    o.*s.file = value;
  } else {
    problem = s.apply(o, value);
  }
  return problem.empty() ? problem : std::string(s.name) + ": " + problem;
}
}  // namespace

// A run that a person drives (in real time, from the page, under gdb) goes
// on until they end it, unless --for says otherwise.
Time run_end(const Options &o) {
  // The web and gdb ports count by being present, not by their number, so port 0 also makes the
  // run endless. With --for 2s the fallback is not used, whatever the mode.
  return o.duration.value_or(o.realtime || o.web_port || o.gdb_port ? kNever : kDefaultDuration);
}

// A single dash is not enough: "--web -1" takes -1 as the port, which is then refused, while
// "--web --quiet" leaves the port out.
bool is_option_word(const std::string &word) { return word.rfind("--", 0) == 0 || word == "-h"; }

std::vector<std::string> option_names() {
  std::vector<std::string> names;
  for (const Declaration &s : kOptions) names.emplace_back(s.name);
  return names;
}

std::string usage() {
  constexpr std::size_t kColumn = 26;  // where the help text starts
  std::string text = "usage: kx sim IMAGE [options]\n";
  for (const Declaration &s : kOptions) {
    if (!s.help) continue;
    std::string left = std::string("  ") + s.name + (s.value ? std::string(" ") + s.value : "");
    // Pads to the help column if at least two spaces remain. "  --for DURATION" is 16 characters
    // and gets 10 spaces; "  --press BUTTON@TIME[:HOLD]" is 28, already past column 26, so its
    // help follows after two.
    left += left.size() + 2 <= kColumn ? std::string(kColumn - left.size(), ' ') : "  ";
    text += left;
    // Each line break in a help text is followed by 26 spaces, so continuation lines start at the
    // help column even when the first line began further right.
    for (const char *c = s.help; *c; ++c) text += *c == '\n' ? "\n" + std::string(kColumn, ' ') : std::string(1, *c);
    text += '\n';
  }
  return text +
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

// On failure `error` holds one line; on success it may have been overwritten with an empty string,
// so the returned optional is what tells the two apart.
std::optional<Options> parse_options(int argc, char **argv, std::string &error) {
  Options o;
  Given given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const Declaration *s = find(arg);
    if (!s) {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
    std::string value;
    if (s->value) {
      // Only an optional value gives way to a following option word. A required value takes the
      // next word whatever it looks like, so a file name may begin with dashes.
      const bool present = i + 1 < argc && !(optional_value(*s) && is_option_word(argv[i + 1]));
      if (!present && !optional_value(*s)) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      if (present) value = argv[++i];
    }
    // The assignment also clears the message left by an earlier call.
    if (error = read_one(*s, value, o, given); !error.empty()) return std::nullopt;
  }
  // Help skips the checks between options, so it can be asked for beside options that do not go
  // together. A malformed value before or after it on the line has already been refused.
  if (o.help) return o;
  // Must come before the checks: check_gdb, the check of --gdb-detach and run_end all look at
  // gdb_port. If --gdb was given too, its number is lost here, but check_gdb then refuses the
  // pair.
  if (!o.gdb_port_file.empty()) o.gdb_port = 0;  // a free port
  for (const Declaration &s : kOptions) {
    if (!s.check || !given.count(s.name)) continue;
    if (error = s.check(o, given); !error.empty()) return std::nullopt;
  }
  return o;
}

}  // namespace sim::runner
