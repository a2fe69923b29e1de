// Command line of the runner: what to run, for how long, with which inputs.
// Each option is declared once, in options.cpp, with its value, its help
// text and its checks; the parser and the usage text are read from there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/boards/analog_signal.h"
#include "sim/core/duration.h"
#include "sim/core/time.h"

namespace sim::runner {

struct Press {
  std::string button;  // "SW1" or "SW2"
  Time at;
  Time hold;                                    // kNever - at: held to the end of the run
  std::string spelled;                          // as given: "SW1@1s:500ms", or "f.csv line 3"
  std::string from = "--press";                 // the option that gave it
  bool bounce_down = false, bounce_up = false;  // the contact bounces at this press, this release
};

struct AnalogInput {
  unsigned channel;
  AnalogSignal signal;
};

struct Options {
  std::optional<Time> duration;  // --for; see run_end
  std::vector<Press> presses;
  std::vector<AnalogInput> inputs;
  std::string console_file, trace_file, vcd_file;
  std::string scenario_file;  // steps to run and judge instead of a fixed duration
  bool realtime = false;
  bool quiet = false;                     // no person's view on stdout
  bool bounce = false;                    // buttons bounce when pressed and released
  bool speed = false;                     // print virtual seconds per wall second at the end
  std::optional<std::uint16_t> web_port;  // --web: serve the board's page on 127.0.0.1 (0: a free port)
  std::optional<std::uint16_t> gdb_port;  // --gdb: serve gdb on 127.0.0.1 at this port (0: a free one)
  std::string gdb_port_file;              // --gdb-port-file: where the free port's number is written
  bool gdb_run_on = false;                // --gdb-detach run: the board runs on when gdb leaves
  bool step_polls = false;                // make every poll of a busy-wait one by one
  bool help = false;
  // Which core runs the image: the host-compiled firmware ("host"), or the
  // exact target image on the instruction-level core ("arm").
  std::string core = "host";
  std::string elf_file;       // --elf: the target image for the arm core
  std::string coverage_file;  // --coverage: the lcov tracefile of what the image ran (arm core)
  bool stacks = false;        // report the stacks' high-water marks at the end (arm core)
  // The kernel view: a Trace Event file, the table at the end.
  std::string kernel_trace_file;
  std::string ctf_dir;
  bool kernel_stats = false;
};

// Virtual time at which the run ends: --for, else 10 s, or never for a
// realtime or web run without --for.
Time run_end(const Options &o);

using sim::kMaxDurationNs;
using sim::parse_duration;

// Parses argv; on a problem returns nothing and sets error to one line.
// Refuses inputs that cannot act: a press at or after the end of the run,
// a press of a button that is still held from an earlier one.
std::optional<Options> parse_options(int argc, char **argv, std::string &error);

// Whether a word of the command line is an option rather than the value of
// the one before it (an optional value, as --web's port, is not one).
bool is_option_word(const std::string &word);

// The options, as they are spelled ("--for", "--web", ...).
std::vector<std::string> option_names();

std::string usage();

}  // namespace sim::runner
