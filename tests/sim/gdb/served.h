// A debug server on a free loopback port, serving in a thread of its own
// for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "sim/gdb/gdb_server.h"
#include "tests/sim/gdb/fake_target.h"

namespace kxtest {

// Flash at 0 and RAM at 0x20000000; a program of 16- and 32-bit
// instructions at 0x200 that resume loops over (0x200 to 0x300).
inline void fill_fake_program(FakeTarget &t) {
  t.add_region(0x00000000, 0x10000);
  t.add_region(0x20000000, 0x10000);
  for (std::uint32_t a = 0x200; a < 0x300; a += 2) t.set_bytes(a, "\x00\x20", 2);  // movs r0, #0
  t.set_bytes(0x202, "\x00\xF0\x00\xB8", 4);                                       // a 32-bit branch
  t.set_bytes(0x20A, "\x00\xF0\x00\xB8", 4);
  t.loop_start = 0x200;
  t.loop_end = 0x300;
  t.regs[15] = 0x200;
  t.regs[13] = t.regs[17] = 0x20008000;
  t.regs[16] = 0x01000000;
}

class Served {
 public:
  using Server = sim::gdb::GdbServer;

  explicit Served(FakeTarget &target, Server::Settings settings = {}) {
    settings.abandon = [this] { return quit_.load(); };
    server_ = std::make_unique<Server>(target, settings);
    std::string error;
    listening_ = server_->listen(error);
    EXPECT_TRUE(listening_) << error;
    if (listening_)
      thread_ = std::thread([this] {
        end_ = server_->serve();
        done_ = true;
      });
  }
  ~Served() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
  }

  std::uint16_t port() const { return server_->port(); }

  // How the serving ended, once it has (waits up to timeout_ms).
  std::optional<Server::End> ending(int timeout_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!done_) return std::nullopt;
    thread_.join();
    return end_;
  }
  void abandon() { quit_ = true; }

 private:
  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::atomic<bool> quit_{false}, done_{false};
  Server::End end_ = Server::End::kFailed;
  bool listening_ = false;
};

// Waits until a condition holds (up to timeout_ms).
template <typename F>
bool eventually(F condition, int timeout_ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kxtest
