// Scenario files: a YAML list of steps that act on the board (press a
// button, set an analog input, let time pass) and judge what it does (its
// console text, its pin levels, the period of a pin), in virtual time. A
// file is read and checked whole before the board starts; the steps then
// run in order and the first that fails ends the run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/boards/board.h"
#include "sim/core/time.h"
#include "sim/kernel_view/recorder.h"

namespace sim::runner {

struct Step {
  // Until the console has shown this text, at most `timeout` from the step.
  struct WaitConsole {
    std::string text;
    Time timeout;
  };
  // Until a console line matches the pattern (an ECMAScript regular
  // expression), at most `within`.
  struct ExpectConsole {
    std::string pattern;
    Time within;
  };
  // No console byte at all for `duration`.
  struct ExpectSilence {
    Time duration;
  };
  struct Delay {
    Time duration;
  };
  // Held for `hold`, then released; without a hold it stays down until a
  // release step.
  struct Press {
    std::string button;
    std::optional<Time> hold;
  };
  struct Release {
    std::string button;
  };
  // The pin is at the level now or reaches it within `within`, and then
  // stays there for `hold_for` (0: no more than reaching it).
  struct ExpectPin {
    std::string pin;
    int level;
    Time within;
    Time hold_for;
  };
  struct SetAin {
    unsigned input;
    AnalogSignal signal;
  };
  // From its next rising edge, `cycles` periods (rise to rise) each within
  // tolerance of `period`, and high for `high` of each when given.
  struct ExpectPeriod {
    std::string pin;
    Time period, tolerance;
    unsigned cycles;
    std::optional<Time> high;
  };
  // The kernel's steps, judged on the kernel view. From the last input
  // step (a press, a release, an analog input set), or from the next edge
  // of the pin `from` when given, to the first change of `pin` or the first
  // run of `task`, within `within`.
  struct ExpectLatency {
    std::string from, pin, task;
    Time within;
  };
  // The task is in the state (running, ready, blocked, delayed) now or
  // reaches it within `within`.
  struct ExpectTask {
    std::string task, state;
    Time within;
  };
  // Over the next `window`, the task's share of the processor is from min
  // to max percent.
  struct ExpectCpu {
    std::string task;
    Time window;
    double min, max;
  };
  using Action = std::variant<WaitConsole, ExpectConsole, ExpectSilence, Delay, Press, Release, ExpectPin, SetAin,
                              ExpectPeriod, ExpectLatency, ExpectTask, ExpectCpu>;

  int line;          // of the step in the file, from 1
  std::string kind;  // "wait-console", ...: as the file names it
  Action action;
};

struct Scenario {
  std::string file;  // as the user named it, for messages
  std::string name;
  std::vector<Step> steps;
};

// Reads a scenario file and checks every step against the board (its
// buttons, pins and analog inputs). On a problem: nothing, and one line
// "FILE:LINE: what is wrong" in error.
std::optional<Scenario> load_scenario(const std::string &path, const Board &board, std::string &error);

// Whether a step judges the kernel: the run then records the kernel view.
bool uses_kernel(const Scenario &scenario);

enum class ScenarioEnd { kPassed, kFailed, kCutShort };

// Runs the steps on the board from where its machine stands: until the
// last passes, or the first that fails, with its line, what it expected
// and what the board did on stderr (a pass is reported there too unless
// quiet). after_slice is called after each slice of virtual time the steps
// let pass; when it returns true, the run ends there, judging nothing more.
// The kernel's steps need the run's recorder.
ScenarioEnd run_scenario(Board &board, const Scenario &scenario, bool quiet, const std::function<bool()> &after_slice,
                         kview::Recorder *kernel = nullptr);

}  // namespace sim::runner
