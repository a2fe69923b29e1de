// The server's connections, each on a thread of its own, up to a bound.
// A page's event stream holds its connection for as long as the page is
// open: with a fixed pool, a few open pages (or a few requests sent by
// halves) would leave a button's request waiting for a free worker. Here
// a connection waits only when `max` are open at once; threads that are
// done stay for the next connection.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sim::web {

class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t max) : max_(max) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override;
  // Waits, for `wait` at most, until no connection is queued or served.
  void wait_idle(std::chrono::milliseconds wait);
  // Lets every connection finish, then joins the threads.
  void shutdown() override;

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable done_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t max_;
  std::size_t idle_ = 0;
  std::size_t busy_ = 0;
  bool shutting_down_ = false;
};

}  // namespace sim::web
