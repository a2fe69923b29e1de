// The page's server as a run holds it. The server is built into a module
// of its own with its HTTP library, which brings the TLS libraries with
// it, large libraries that cost every process their loading time; the
// runner loads it only for --web and reaches it through this interface
// alone. The module's one entry point, kPageServerEntry, makes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/web/board_description.h"
#include "sim/web/event_stream.h"
#include "sim/web/inputs.h"

namespace sim::web {

class PageServer {
 public:
  virtual ~PageServer() = default;

  // Listens on 127.0.0.1:port (0: a free port) and serves until stop();
  // false, with one line in error, when the port cannot be had.
  virtual bool start(std::uint16_t port, std::string &error) = 0;
  // Serves on a socket that already listens on 127.0.0.1, handed over by
  // the run before this one (release_listener); false, with one line in
  // error, when the socket is not that.
  virtual bool start_on(int listening_socket, std::string &error) = 0;
  virtual std::uint16_t port() const = 0;

  // Ends every stream and request and closes the sockets.
  virtual void stop() = 0;
  // The event buffer is closed: lets each stream send what is left (for a
  // short while at most), then stops.
  virtual void finish() = 0;
  // As finish, but leaves the listening socket open and returns it, so
  // that the next run serves on it: a page that connects in between waits
  // in the socket's queue instead of being refused.
  virtual int release_listener() = 0;
};

// The server of the page of `board`, on the board's events and inputs.
using MakePageServer = std::unique_ptr<PageServer>(BoardDescription board, EventBuffer &events, InputQueue &inputs);
constexpr const char *kPageServerEntry = "kx_make_page_server";

}  // namespace sim::web
