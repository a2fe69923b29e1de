// A remote-protocol client for the tests, on a real TCP connection: sends
// packets and raw bytes, reads what the server sends back, checks each
// reply's checksum, and never waits longer than its cap (a few seconds
// unless given more: a board on a loaded machine may need more).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kxtest {

class RspClient {
 public:
  static constexpr int kTimeoutMs = 5000;
  static constexpr int kCap = -2;  // as a timeout: the client's cap

  explicit RspClient(std::uint16_t port, const char *address = "127.0.0.1", int cap_ms = kTimeoutMs) : cap_ms_(cap_ms) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RspClient() { hang_up(); }
  RspClient(const RspClient &) = delete;
  RspClient &operator=(const RspClient &) = delete;

  bool connected() const { return fd_ >= 0; }
  void hang_up() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  static std::string frame(const std::string &body) {
    unsigned sum = 0;
    for (char c : body) sum += static_cast<unsigned char>(c);
    char check[4];
    std::snprintf(check, sizeof check, "%02x", sum & 0xFF);
    return "$" + body + "#" + check;
  }

  void send_raw(const std::string &bytes) {
    if (fd_ >= 0) (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  // One byte, or nothing when none comes in time (or the server hung up).
  std::optional<char> byte(int timeout_ms = kCap) {
    if (timeout_ms == kCap) timeout_ms = cap_ms_;
    if (!buffered_.empty()) {
      const char c = buffered_.front();
      buffered_.erase(0, 1);
      return c;
    }
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return std::nullopt;
    }
    buffered_.assign(buf + 1, static_cast<std::size_t>(n - 1));
    return buf[0];
  }

  // True once the server closed the connection.
  bool closed_by_server(int timeout_ms = kCap) {
    while (!closed_)
      if (!byte(timeout_ms)) break;
    return closed_;
  }

  // The next packet's body; nothing on a timeout, a bad checksum, or bytes
  // other than acknowledgements before it.
  std::optional<std::string> packet(int timeout_ms = kCap) {
    std::optional<char> c;
    while ((c = byte(timeout_ms)) && *c == '+') {
    }
    if (!c || *c != '$') return std::nullopt;
    std::string body;
    while ((c = byte(timeout_ms)) && *c != '#') body += *c;
    const auto h = byte(timeout_ms), l = byte(timeout_ms);
    if (!c || !h || !l || frame(body).substr(body.size() + 1) != std::string("#") + *h + *l) return std::nullopt;
    if (acks_) send_raw("+");
    return body;
  }

  // Sends a packet and returns the reply's body (with acknowledgements
  // while they are on: the server's '+' is required before the reply).
  std::optional<std::string> command(const std::string &body) {
    send_raw(frame(body));
    if (acks_) {
      const auto ack = byte();
      if (!ack || *ack != '+') return std::nullopt;
    }
    return packet();
  }

  void acks(bool on) { acks_ = on; }

 private:
  int cap_ms_;
  int fd_ = -1;
  bool acks_ = true;
  bool closed_ = false;
  std::string buffered_;
};

}  // namespace kxtest
