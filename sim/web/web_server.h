// The page's server: the page's files, the board's description, the
// event stream (Server-Sent Events) and the JSON input endpoints, on the
// loopback address only, on threads of its own. It touches the board only
// through the event buffer and the input queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/web/board_description.h"
#include "sim/web/event_stream.h"
#include "sim/web/inputs.h"

namespace sim::web {

class WebServer {
 public:
  WebServer(BoardDescription board, EventBuffer &events, InputQueue &inputs);
  ~WebServer();
  WebServer(const WebServer &) = delete;
  WebServer &operator=(const WebServer &) = delete;

  // Listens on 127.0.0.1:port (0: a free port) and serves until stop();
  // false, with one line in error, when the port cannot be had.
  bool start(std::uint16_t port, std::string &error);
  // Serves on a socket that already listens on 127.0.0.1, handed over by
  // the run before this one (release_listener); false, with one line in
  // error, when the socket is not that.
  bool start_on(int listening_socket, std::string &error);
  std::uint16_t port() const { return port_; }

  // Ends every stream and request and closes the sockets.
  void stop();
  // The event buffer is closed: lets each stream send what is left (for a
  // short while at most), then stops.
  void finish();
  // As finish, but leaves the listening socket open and returns it, so
  // that the next run serves on it: a page that connects in between waits
  // in the socket's queue instead of being refused.
  int release_listener();

 private:
  void run();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace sim::web
