/*
 * Runs queued jobs on threads that are started on demand and then wait for more work. One mutex
 * guards the queue, the threads and the counts; work releases it while a job runs.
 */
#include "sim/web/connection_threads.h"

namespace sim::web {

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(fn));
  // A notified thread counts as idle until it wakes: with one idle and two queued, another thread
  // starts.
  if (idle_ >= jobs_.size() || threads_.size() >= max_) {
    queued_.notify_one();
    return;
  }
  threads_.emplace_back([this] { work(); });
}

void ConnectionThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    queued_.wait(lock, [this] { return !jobs_.empty() || shutting_down_; });
    --idle_;
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++busy_;
    lock.unlock();
    job();
    lock.lock();
    --busy_;
    done_.notify_all();
  }
}

void ConnectionThreads::wait_idle(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  done_.wait_for(lock, wait, [this] { return jobs_.empty() && busy_ == 0; });
}

void ConnectionThreads::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
    threads.swap(threads_);
  }
  queued_.notify_all();
  for (std::thread &t : threads) t.join();
}

}  // namespace sim::web
