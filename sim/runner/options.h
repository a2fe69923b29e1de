// Command line of the runner: what to run, for how long, with which inputs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/core/time.h"

namespace sim::runner {

struct Press {
  std::string button;  // "SW1" or "SW2"
  Time at;
  Time hold;
  std::string spelled;  // as given: "SW1@1s:500ms"
};

struct AnalogInput {
  unsigned channel;
  double volts;
};

struct Options {
  std::optional<Time> duration;  // --for; see run_end
  std::vector<Press> presses;
  std::vector<AnalogInput> inputs;
  std::string console_file, trace_file, vcd_file;
  bool realtime = false;
  bool quiet = false;  // no person's view on stdout
  bool bounce = false;  // buttons bounce when pressed and released
  bool speed = false;  // print virtual seconds per wall second at the end
  bool step_polls = false;  // make every poll of a busy-wait one by one
  bool help = false;
};

// Virtual time at which the run ends: --for, else 10 s, or never for a
// realtime run without --for.
Time run_end(const Options &o);

// Parses a virtual duration: a number with ns, us, ms or s ("500ms", "1.5s").
std::optional<Time> parse_duration(const std::string &text);

// Parses argv; on a problem returns nothing and sets error to one line.
// Refuses inputs that cannot act: a press at or after the end of the run,
// a press of a button that is still held from an earlier one.
std::optional<Options> parse_options(int argc, char **argv, std::string &error);

const char *usage();

}  // namespace sim::runner
