// The run's loops: the board runs slice by slice of virtual time; between
// two slices the view is brought up to date, the keys and the page's
// inputs are read, and a signal or a failed output ends the run.
#pragma once

#include <vector>

#include "sim/boards/board.h"
#include "sim/runner/outputs.h"
#include "sim/runner/scenario.h"
#include "sim/web/event_stream.h"
#include "sim/web/inputs.h"

namespace sim::runner {

// The finest detail of a fast pin the page's stream sends, at real time
// (it grows with the speed, so that the page gets as many changes a wall
// second).
constexpr Time kWebPinGap = from_ms(1);

enum class Ending { kEnd, kQuit, kSignal, kOutputFailed, kReset };

// SIGINT and SIGTERM end the run at the next slice, with every output
// complete; stop_signal() is the one that did, or 0.
void catch_signals();
int stop_signal();

// Runs until the end, a key q, a signal or a failed output; in realtime,
// each slice is held back to the wall clock and the keys press the buttons.
Ending run(Board &board, Time end, bool realtime, PersonView *view, const std::vector<OutputFile *> &files);

// The page's run: paced to the wall clock at the page's speed (1 or 10
// virtual seconds a wall second, or 0: as fast as it goes), paused and
// resumed by it. Its inputs are applied between two slices, at the virtual
// time the board has reached, and the slice's events go to the stream at
// its end. A board that can do nothing more still serves the page until
// q, a signal or a reset.
Ending run_web(Board &board, Time end, PersonView *view, const std::vector<OutputFile *> &files,
               web::EventStream &stream, web::InputQueue &inputs);

// A scenario's steps instead of a fixed end: they run until the last one
// passes or one fails (step_failed).
// Kernel steps judge the run's kernel view (null when it has none).
Ending run_steps(Board &board, const Scenario &scenario, bool quiet, PersonView *view,
                 const std::vector<OutputFile *> &files, kview::Recorder *kernel, bool &step_failed);

}  // namespace sim::runner
