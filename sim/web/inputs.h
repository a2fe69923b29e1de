// What the page asks of the run, as small JSON requests: a button pressed
// or released, an analog input set, the run paused, resumed, sped up or
// reset. A request is checked whole on the server's thread against the
// board's description; only a good one reaches the queue, which the board
// thread empties between two slices, at the virtual time the run stands at.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/boards/analog_signal.h"
#include "sim/web/board_description.h"

namespace sim::web {

struct ButtonInput {
  std::string button;
  bool pressed;
};
struct AnalogInputSet {
  unsigned input;
  AnalogSignal signal;
};
enum class RunControl { kPause, kResume, kReset };
// Virtual seconds per wall second; 0: as fast as the board can go.
struct SpeedInput {
  unsigned factor;
};
using Input = std::variant<ButtonInput, AnalogInputSet, RunControl, SpeedInput>;

// Why a request was refused: its HTTP status and one line.
struct Refusal {
  int status;
  std::string reason;
};

// {"button":"SW1","pressed":true}
std::variant<Input, Refusal> parse_button(std::string_view body, const BoardDescription &board);
// {"input":0,"volts":1.25}
std::variant<Input, Refusal> parse_analog(std::string_view body, const BoardDescription &board);
// {"action":"pause"|"resume"|"reset"} or {"action":"speed","speed":1|10|"max"}
std::variant<Input, Refusal> parse_control(std::string_view body);

class InputQueue {
 public:
  void push(Input input);
  // Everything queued, in the order it came; waits up to `wait` for the
  // first when there is none.
  std::vector<Input> take(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Input> queued_;
};

}  // namespace sim::web
