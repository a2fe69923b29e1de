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
  std::uint16_t port() const { return port_; }
  // Ends every stream and request and closes the sockets.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace sim::web
