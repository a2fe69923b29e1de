// The runner's debug session: the server on the port asked for, the endings
// the runner acts on.
#include "sim/runner/debug_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/sim/gdb/fake_target.h"
#include "tests/sim/gdb/rsp_client.h"
#include "tests/sim/gdb/served.h"
#include "tests/sim/runner/scratch.h"

namespace {

using sim::runner::DebugEnding;

// A loopback port that is listened on for as long as the blocker lives.
struct PortBlocker {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port = 0;
  PortBlocker() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(fd, 1) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~PortBlocker() { release(); }
  void release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

TEST(DebugServer, ServesThePortAskedForUntilGdbKillsTheSession) {
  kxtest::FakeTarget target;
  kxtest::fill_fake_program(target);
  PortBlocker blocker;
  ASSERT_NE(blocker.port, 0);
  std::string error;
  EXPECT_EQ(sim::runner::serve_gdb(
                target, blocker.port, false, [] { return false; }, error),
            DebugEnding::kFailed);
  EXPECT_NE(error.find(std::to_string(blocker.port)), std::string::npos) << error;

  blocker.release();
  std::atomic<DebugEnding> ending{DebugEnding::kFailed};
  std::atomic<bool> done{false};
  std::thread serving([&] {
    std::string e;
    ending = sim::runner::serve_gdb(
        target, blocker.port, false, [] { return false; }, e);
    done = true;
  });
  std::unique_ptr<kxtest::RspClient> c;
  EXPECT_TRUE(kxtest::eventually([&] {
    c = std::make_unique<kxtest::RspClient>(blocker.port);
    return c->connected();
  }));
  EXPECT_EQ(c->command("?"), "T05thread:1;");
  c->send_raw(kxtest::RspClient::frame("k"));
  EXPECT_TRUE(kxtest::eventually([&] { return done.load(); }));
  serving.join();
  EXPECT_EQ(ending, DebugEnding::kKilled);
}

// Port 0: a free port, whose number is in the file before anyone could
// attach, so that a starter never races another program for a port.
TEST(DebugServer, PortZeroServesAFreePortNamedInThePortFile) {
  kxtest::FakeTarget target;
  kxtest::fill_fake_program(target);
  const std::string file = runnertest::scratch("gdb-port");
  PortBlocker taken;  // a port in use is never the one chosen
  std::atomic<DebugEnding> ending{DebugEnding::kFailed};
  std::atomic<bool> done{false};
  std::thread serving([&] {
    std::string e;
    ending = sim::runner::serve_gdb(
        target, 0, false, [] { return false; }, e, file);
    done = true;
  });
  std::string line;
  EXPECT_TRUE(kxtest::eventually([&] {
    std::ifstream in(file);
    return std::getline(in, line) && in.good();  // a whole line, ended
  })) << "no port in "
      << file;
  const int port = std::atoi(line.c_str());
  EXPECT_GT(port, 0);
  EXPECT_NE(port, taken.port);
  kxtest::RspClient c(static_cast<std::uint16_t>(port));
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(c.command("?"), "T05thread:1;");
  c.send_raw(kxtest::RspClient::frame("k"));
  EXPECT_TRUE(kxtest::eventually([&] { return done.load(); }));
  serving.join();
  EXPECT_EQ(ending, DebugEnding::kKilled);

  // A file that cannot be written: no serving, and the reason.
  std::string error;
  EXPECT_EQ(sim::runner::serve_gdb(
                target, 0, false, [] { return false; }, error, runnertest::scratch("no/such/dir/port")),
            DebugEnding::kFailed);
  EXPECT_NE(error.find("no/such/dir/port"), std::string::npos) << error;
}

TEST(DebugServer, ASignalEndsTheSession) {
  kxtest::FakeTarget target;
  kxtest::fill_fake_program(target);
  PortBlocker blocker;
  blocker.release();
  std::string error;
  EXPECT_EQ(sim::runner::serve_gdb(
                target, blocker.port, true, [] { return true; }, error),
            DebugEnding::kInterrupted);
}

}  // namespace
