#include "sim/runner/debug_server.h"

#include <cstdio>

#include "sim/gdb/gdb_server.h"

namespace sim::runner {

DebugEnding serve_gdb(DebugTarget &target, std::uint16_t port, bool run_on_when_left,
                      const std::function<bool()> &interrupted, std::string &error) {
  gdb::GdbServer::Settings settings;
  settings.port = port;
  settings.run_on_when_left = run_on_when_left;
  settings.abandon = interrupted;
  settings.note = [](const std::string &line) { std::fprintf(stderr, "kx sim: %s\n", line.c_str()); };
  gdb::GdbServer server(target, settings);
  if (!server.listen(error)) return DebugEnding::kFailed;
  std::fprintf(stderr, "kx sim: stopped at reset; gdb can attach with: target remote :%u\n", server.port());
  switch (server.serve()) {
    case gdb::GdbServer::End::kKilled: return DebugEnding::kKilled;
    case gdb::GdbServer::End::kHalted: return DebugEnding::kHalted;
    case gdb::GdbServer::End::kAbandoned: return DebugEnding::kInterrupted;
    case gdb::GdbServer::End::kFailed: break;
  }
  error = "the debug server's socket failed";
  return DebugEnding::kFailed;
}

}  // namespace sim::runner
