// The stacks at the end of a run on the arm core: for each kernel task and
// for the main stack, how many bytes at its low end still hold the fill
// they got before anything ran on them. That margin is what the deepest
// path the run took left unused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/arm/debug_target.h"

namespace sim::runner {

struct StackUse {
  std::string name;      // the task's name; empty for the main stack
  std::uint32_t bytes;   // the stack's size
  std::uint32_t margin;  // bytes at its low end never touched since the fill
  bool overflowed;       // the guard words are overwritten or the saved stack pointer is below them
};

// The kernel tasks in creation order, then the main stack. Images without
// the kernel have only the main stack; why says what could not be read.
std::vector<StackUse> read_stacks(DebugTarget &target, std::string &why);

// The host core's tasks, in creation order: each runs on a host stack of
// its own, on which the board's own work done while the task runs goes
// too. Its size and margin are host (x86-64) bytes, not the target's.
std::vector<StackUse> read_host_stacks();

// One line a stack: 'stack "Timer0A": 800 bytes, 236 used, margin 564'.
std::string format_stacks(const std::vector<StackUse> &stacks);

// The name of the task the kernel was switching out, for a stop in the
// stack-overflow hook: the running task's, read from its control block.
std::optional<std::string> running_task_name(DebugTarget &target);

}  // namespace sim::runner
