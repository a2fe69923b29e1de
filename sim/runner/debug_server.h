// The runner's side of --gdb: the server for the run's target, what the
// user is told, and how the serving ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/arm/debug_target.h"

namespace sim::runner {

enum class DebugEnding {
  kKilled,       // gdb killed the session: the run ends
  kHalted,       // the firmware stopped for good while it ran on without gdb
  kInterrupted,  // `interrupted` said so (a signal)
  kEnded,        // the run reached its end (DebugTarget::end_at)
  kFailed,       // no server: the port was taken, or the socket failed; see error
};

// Serves gdb on 127.0.0.1:port for a target stopped at reset, until one of
// the endings. Tells the user on stderr where to attach and when gdb comes
// and goes. run_on_when_left: after gdb detaches or drops, the target runs
// on (until the next gdb attaches) instead of waiting for it stopped.
// Port 0 takes a free port; port_file, if given, receives the port's number
// as one line once it is listened on, so that whoever started the run can
// attach without guessing a port that might be taken meanwhile.
struct DebugHooks {
  std::function<int()> exit_status;  // the run's status so far, told to gdb at the run's end
  std::function<void()> stopped;     // the target stopped: the view catches up
};
DebugEnding serve_gdb(DebugTarget &target, std::uint16_t port, bool run_on_when_left,
                      const std::function<bool()> &interrupted, std::string &error, const std::string &port_file = {},
                      const DebugHooks &hooks = {});

}  // namespace sim::runner
