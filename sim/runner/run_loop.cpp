#include "sim/runner/run_loop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <variant>

#include "sim/runner/keys.h"
#include "sim/web/run_rate.h"

namespace sim::runner {

namespace {

// The run goes in slices of virtual time; between two slices the view is
// brought up to date, the keys are read, and a signal or a failed output
// ends the run. A realtime slice is short enough that a change shows at
// its time; a run at full speed takes longer ones, each a switch out of
// the firmware.
constexpr Time kRealtimeSlice = from_ms(5);
constexpr Time kSlice = from_ms(100);
// How long a paused or stopped board waits for the page between looks at
// the keys and signals.
constexpr auto kWebIdle = std::chrono::milliseconds(20);

// The signal that asked the run to end, or 0. The handler only sets it;
// the run loop stops at the next slice and closes every output. A second
// signal finds the default action again and ends the process at once.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void on_signal(int signal) { g_signal = signal; }

bool any_failed(const std::vector<OutputFile *> &files) {
  return std::any_of(files.begin(), files.end(), [](const OutputFile *f) { return f->failed(); });
}

}  // namespace

int stop_signal() { return g_signal; }

void catch_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

Ending run(Board &board, Time end, bool realtime, PersonView *view, const std::vector<OutputFile *> &files) {
  Machine &m = board.machine();
  std::optional<RawTerminal> terminal;
  std::optional<Keys> keys;
  if (realtime) {
    terminal.emplace();
    keys.emplace(board, view);
    keys->show_help();
  }
  const auto start = std::chrono::steady_clock::now();
  const Time t0 = m.now();
  while (m.now() < end) {
    if (g_signal) return Ending::kSignal;
    if (keys && !keys->handle(terminal->key())) return Ending::kQuit;
    const Time target = std::min(end, m.now() + (realtime ? kRealtimeSlice : kSlice));
    m.run_until(target);
    if (view) view->idle(m.now());
    if (any_failed(files)) return Ending::kOutputFailed;
    if (m.now() < target) break;  // nothing can happen any more
    if (realtime) std::this_thread::sleep_until(start + std::chrono::nanoseconds(to_ns(m.now() - t0)));
  }
  return g_signal ? Ending::kSignal : Ending::kEnd;
}

Ending run_web(Board &board, Time end, PersonView *view, const std::vector<OutputFile *> &files,
               web::EventStream &stream, web::InputQueue &inputs) {
  Machine &m = board.machine();
  RawTerminal terminal;
  Keys keys(board, view);
  keys.show_help();
  unsigned speed = 1;
  bool paused = false;
  bool idle = false;  // nothing can happen any more
  web::RunRate rate;
  auto status = [&] {
    return web::RunStatus{m.now(), speed, rate.update(std::chrono::steady_clock::now(), m.now()), paused, m.stopped()};
  };
  auto wall_anchor = std::chrono::steady_clock::now();
  Time time_anchor = m.now();
  auto re_anchor = [&] {
    wall_anchor = std::chrono::steady_clock::now();
    time_anchor = m.now();
  };
  while (m.now() < end) {
    if (g_signal) return Ending::kSignal;
    if (!keys.handle(terminal.key())) return Ending::kQuit;
    for (web::Input &input : inputs.take(paused || idle ? kWebIdle : std::chrono::milliseconds(0))) {
      if (const auto *b = std::get_if<web::ButtonInput>(&input)) {
        board.press(b->button, b->pressed);
      } else if (const auto *a = std::get_if<web::AnalogInputSet>(&input)) {
        board.set_analog_signal(a->input, a->signal);
      } else if (const auto *s = std::get_if<web::SpeedInput>(&input)) {
        speed = s->factor;
        stream.set_min_gap(speed == 0 ? kSlice : kWebPinGap * speed);
        re_anchor();
      } else {
        switch (std::get<web::RunControl>(input)) {
          case web::RunControl::kPause: paused = true; break;
          case web::RunControl::kResume:
            paused = false;
            re_anchor();
            break;
          case web::RunControl::kReset: return Ending::kReset;
        }
      }
    }
    stream.publish(status());
    if (paused || idle) continue;
    const Time target = std::min(end, m.now() + (speed == 0 ? kSlice : kRealtimeSlice * speed));
    m.run_until(target);
    if (view) view->idle(m.now());
    idle = m.now() < target;
    stream.publish(status());
    if (any_failed(files)) return Ending::kOutputFailed;
    if (speed != 0)
      std::this_thread::sleep_until(wall_anchor + std::chrono::nanoseconds(to_ns(m.now() - time_anchor) / speed));
  }
  return g_signal ? Ending::kSignal : Ending::kEnd;
}

// Between the steps' slices, as in any run, the view catches up, and a
// signal or a failed output ends the run.
Ending run_steps(Board &board, const Scenario &scenario, bool quiet, PersonView *view,
                 const std::vector<OutputFile *> &files, kview::Recorder *kernel, bool &step_failed) {
  auto after_slice = [&] {
    if (view) view->idle(board.machine().now());
    return g_signal || any_failed(files);
  };
  const ScenarioEnd end = run_scenario(board, scenario, quiet, after_slice, kernel);
  step_failed = end == ScenarioEnd::kFailed;
  if (end != ScenarioEnd::kCutShort) return Ending::kEnd;
  return g_signal ? Ending::kSignal : Ending::kOutputFailed;
}

}  // namespace sim::runner
