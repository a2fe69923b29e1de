// How fast the run goes, in virtual seconds a wall second, over about the
// last second of wall time: the rate reached, which a busy image at "as
// fast as it goes" or a slow machine at x10 shows below the one asked for.
#pragma once

#include <chrono>
#include <deque>
#include <utility>

#include "sim/core/time.h"

namespace sim::web {

class RunRate {
 public:
  using Clock = std::chrono::steady_clock;

  // The run stands at `now` at the wall time `wall`; the rate so far.
  double update(Clock::time_point wall, Time now) {
    samples_.emplace_back(wall, now);
    while (samples_.size() > 2 && wall - samples_[1].first >= kWindow) samples_.pop_front();
    const std::chrono::duration<double> span = wall - samples_.front().first;
    if (span < kShortest) return rate_;
    rate_ = static_cast<double>(to_ns(now - samples_.front().second)) / 1e9 / span.count();
    return rate_;
  }

 private:
  static constexpr auto kWindow = std::chrono::seconds(1);
  static constexpr auto kShortest = std::chrono::milliseconds(100);
  std::deque<std::pair<Clock::time_point, Time>> samples_;
  double rate_ = 0;
};

}  // namespace sim::web
