/*
 * Runs a gdb server for a stopped target and turns the way its serving ended into the runner's own
 * ending. The order is fixed: settings are filled in before the server is built from them, the
 * server listens, the port file is written, the user is told, and then the session is served. A
 * failure to listen or to write the port file returns before anything is served, with the reason
 * in error.
 */
#include "sim/runner/debug_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/gdb/gdb_server.h"

namespace sim::runner {

namespace {

// The number and its newline in one write: a reader that waits for a whole
// line never sees half a number.
bool write_port_file(const std::string &path, std::uint16_t port, std::string &error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::string line = std::to_string(port) + "\n";
  const bool ok = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // Saved before close, which may change errno.
  const int why = errno;
  // close can report a failed write late, so its failure counts, but an earlier failure keeps its
  // own reason.
  if (fd >= 0 && close(fd) != 0 && ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!ok) error = "cannot write " + path + ": " + std::strerror(why);
  return ok;
}

}  // namespace

DebugEnding serve_gdb(DebugTarget &target, std::uint16_t port, bool run_on_when_left,
                      const std::function<bool()> &interrupted, std::string &error, const std::string &port_file,
                      const DebugHooks &hooks) {
  gdb::GdbServer::Settings settings;
  settings.port = port;
  settings.run_on_when_left = run_on_when_left;
  settings.abandon = interrupted;
  settings.exit_status = hooks.exit_status;
  settings.stopped = hooks.stopped;
  settings.note = [](const std::string &line) { std::fprintf(stderr, "kx sim: %s\n", line.c_str()); };
  gdb::GdbServer server(target, settings);
  if (!server.listen(error)) return DebugEnding::kFailed;
  // Written after listen, since with port 0 the number is not known until the socket is bound.
  if (!port_file.empty() && !write_port_file(port_file, server.port(), error)) return DebugEnding::kFailed;
  std::fprintf(stderr, "kx sim: stopped at reset; gdb can attach with: target remote :%u\n", server.port());
  switch (server.serve()) {
    case gdb::GdbServer::End::kKilled: return DebugEnding::kKilled;
    case gdb::GdbServer::End::kHalted: return DebugEnding::kHalted;
    case gdb::GdbServer::End::kAbandoned: return DebugEnding::kInterrupted;
    case gdb::GdbServer::End::kEnded: return DebugEnding::kEnded;
    case gdb::GdbServer::End::kFailed: break;
  }
  error = "the debug server's socket failed";
  return DebugEnding::kFailed;
}

}  // namespace sim::runner
