// The runner's exit statuses, one meaning each, as its usage text lists
// them. When several apply, the first of this list that applies wins:
// an output that could not be written, an interrupted run, a halt, a
// diagnostic.
#pragma once

namespace sim::runner::exit_status {

constexpr int kOk = 0;
constexpr int kStepFailed = 1;    // a scenario step did not pass
constexpr int kUsage = 2;         // bad options or inputs, an output that cannot be opened
constexpr int kHalted = 3;        // the firmware stopped in an exception handler
constexpr int kDiagnostic = 4;    // the board reported a diagnostic
constexpr int kOutputFailed = 5;  // an output could not be written
// A run ended by a signal: 128 plus its number, as a shell reports a
// process killed by it (130 for Ctrl-C, 143 for SIGTERM).
constexpr int interrupted(int signal) { return 128 + signal; }

}  // namespace sim::runner::exit_status
