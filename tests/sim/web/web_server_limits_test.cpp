// The page's server under load and against other sites: open pages and
// half-sent requests do not keep a button's request from being served; a
// body too large is refused before it is waited for; a request that names
// another host is refused; and a connection made while a reset hands the
// listener from one run to the next waits for the next instead of being
// refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/web/web_server.h"

namespace {

using namespace sim::web;
using Clock = std::chrono::steady_clock;

BoardDescription one_button() {
  BoardDescription b;
  b.image = "pressflag";
  b.board = "kx5810-eval";
  b.buttons = {"SW1"};
  return b;
}

// A client's socket, as plain as it gets: sends what it is given, reads
// what comes within a deadline.
class Socket {
 public:
  explicit Socket(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  ~Socket() { close(fd_); }
  bool connected() const { return connected_; }
  void send_text(const std::string &s) { ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }
  // What came until `until` appeared or the time ran out.
  std::string read_until(const std::string &until, std::chrono::milliseconds within) {
    const auto end = Clock::now() + within;
    while (got_.find(until) == std::string::npos && Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) break;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got_.append(buf, static_cast<std::size_t>(n));
    }
    return got_;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string got_;
};

class Loaded : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.start(0, error)) << error;
    host = "127.0.0.1:" + std::to_string(server.port());
  }
  // A button's request from a client of its own, answered within a second.
  bool button_served() {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(std::chrono::seconds(1));
    client.set_connection_timeout(std::chrono::seconds(1));
    const auto res = client.Post("/button", R"({"button":"SW1","pressed":true})", "application/json");
    return res && res->status == 204;
  }
  std::unique_ptr<Socket> open_page() {
    auto s = std::make_unique<Socket>(server.port());
    s->send_text("GET /events HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    return s;
  }
  EventBuffer events{100};
  InputQueue inputs;
  WebServer server{one_button(), events, inputs};
  std::string host;
};

TEST_F(Loaded, ManyOpenPagesLeaveTheButtonsServedAndOneTooManyIsToldSo) {
  std::vector<std::unique_ptr<Socket>> pages;
  for (int n = 0; n < 32; ++n) pages.push_back(open_page());
  for (auto &p : pages) EXPECT_NE(p->read_until("\r\n\r\n", std::chrono::seconds(2)).find(" 200 "), std::string::npos);
  EXPECT_TRUE(button_served());
  auto extra = open_page();
  EXPECT_NE(extra->read_until("\r\n\r\n", std::chrono::seconds(2)).find(" 503 "), std::string::npos);
  EXPECT_TRUE(button_served());
}

TEST_F(Loaded, HalfSentRequestsLeaveTheButtonsServed) {
  std::vector<std::unique_ptr<Socket>> halves;
  for (int n = 0; n < 20; ++n) {
    halves.push_back(std::make_unique<Socket>(server.port()));
    halves.back()->send_text("POST /button HTTP/1.1\r\nHost: " + host + "\r\nContent-Le");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(button_served());
}

TEST_F(Loaded, ABodyOverTheLimitIsRefusedBeforeItIsWaitedFor) {
  Socket s(server.port());
  s.send_text("POST /button HTTP/1.1\r\nHost: " + host +
              "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
  const auto start = Clock::now();
  const std::string got = s.read_until("\r\n\r\n", std::chrono::seconds(3));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(got.rfind("HTTP/1.1 413 ", 0), 0u) << got;
  EXPECT_TRUE(inputs.take().empty());
}

struct HostCase {
  std::string host;
  int status;
};

// A page of another site whose name now resolves to 127.0.0.1 still
// names its own site: refused, on every route.
TEST_F(Loaded, AnswersOnlyToTheLoopbackNamesOfItsOwnPort) {
  const std::string port = std::to_string(server.port());
  const std::string other = std::to_string(server.port() == 65535 ? 65534 : server.port() + 1);
  const HostCase cases[] = {{"127.0.0.1:" + port, 200},
                            {"localhost:" + port, 200},
                            {"LocalHost:" + port, 200},
                            {"evil.example:" + port, 403},
                            {"localhost.evil.example:" + port, 403},
                            {"127.0.0.1:" + other, 403},
                            {"127.0.0.1", 403},
                            {"127.0.0.2:" + port, 403},
                            {"", 403}};
  for (const HostCase &c : cases) {
    for (const char *request : {"GET /board HTTP/1.1\r\n", "GET / HTTP/1.1\r\n"}) {
      Socket s(server.port());
      s.send_text(std::string(request) + (c.host.empty() ? "" : "Host: " + c.host + "\r\n") +
                  "Connection: close\r\n\r\n");
      const std::string got = s.read_until("\r\n\r\n", std::chrono::seconds(2));
      EXPECT_EQ(got.substr(0, 13), "HTTP/1.1 " + std::to_string(c.status) + " ") << request << c.host;
    }
    Socket s(server.port());
    const std::string body = R"({"button":"SW1","pressed":true})";
    s.send_text("POST /button HTTP/1.1\r\n" + (c.host.empty() ? "" : "Host: " + c.host + "\r\n") +
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body);
    const std::string got = s.read_until("\r\n\r\n", std::chrono::seconds(2));
    EXPECT_EQ(got.substr(0, 13), "HTTP/1.1 " + std::to_string(c.status == 200 ? 204 : c.status) + " ") << c.host;
    EXPECT_EQ(inputs.take().size(), c.status == 200 ? 1u : 0u) << c.host;
  }
}

// A reset: the run ends and hands its listening socket to the next. A page
// that connects in between is served by the next run.
TEST(WebServerHandover, AConnectionMadeBetweenTwoRunsIsServedByTheNext) {
  EventBuffer events{10};
  InputQueue inputs;
  auto first = std::make_unique<WebServer>(one_button(), events, inputs);
  std::string error;
  ASSERT_TRUE(first->start(0, error)) << error;
  const std::uint16_t port = first->port();
  const int listener = first->release_listener();
  ASSERT_GE(listener, 0);
  first.reset();
  Socket between(port);
  ASSERT_TRUE(between.connected());
  between.send_text("GET /board HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  WebServer next(one_button(), events, inputs);
  ASSERT_TRUE(next.start_on(listener, error)) << error;
  EXPECT_EQ(next.port(), port);
  EXPECT_NE(between.read_until("\r\n\r\n", std::chrono::seconds(2)).find(" 200 "), std::string::npos);
}

TEST(WebServerHandover, RefusesASocketThatDoesNotListenOnTheLoopback) {
  EventBuffer events{10};
  InputQueue inputs;
  WebServer server(one_button(), events, inputs);
  const int unbound = socket(AF_INET, SOCK_STREAM, 0);
  std::string error;
  EXPECT_FALSE(server.start_on(unbound, error));
  EXPECT_NE(error.find("does not listen on 127.0.0.1"), std::string::npos) << error;
  close(unbound);
}

}  // namespace
