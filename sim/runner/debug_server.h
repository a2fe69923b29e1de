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
  kFailed,       // no server: the port was taken, or the socket failed; see error
};

// Serves gdb on 127.0.0.1:port for a target stopped at reset, until one of
// the endings. Tells the user on stderr where to attach and when gdb comes
// and goes. run_on_when_left: after gdb detaches or drops, the target runs
// on (until the next gdb attaches) instead of waiting for it stopped.
DebugEnding serve_gdb(DebugTarget &target, std::uint16_t port, bool run_on_when_left,
                      const std::function<bool()> &interrupted, std::string &error);

}  // namespace sim::runner
