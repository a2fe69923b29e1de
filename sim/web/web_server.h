// The page's server: the page's files, the board's description, the
// event stream (Server-Sent Events) and the JSON input endpoints, on the
// loopback address only, on threads of its own. It touches the board only
// through the event buffer and the input queue (page_server.h says what
// each call does).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/web/page_server.h"

namespace sim::web {

class WebServer : public PageServer {
 public:
  WebServer(BoardDescription board, EventBuffer &events, InputQueue &inputs);
  ~WebServer() override;
  WebServer(const WebServer &) = delete;
  WebServer &operator=(const WebServer &) = delete;

  bool start(std::uint16_t port, std::string &error) override;
  bool start_on(int listening_socket, std::string &error) override;
  std::uint16_t port() const override { return port_; }
  void stop() override;
  void finish() override;
  int release_listener() override;

 private:
  void run();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace sim::web
