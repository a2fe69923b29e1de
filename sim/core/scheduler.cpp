#include "sim/core/scheduler.h"

#include <algorithm>

namespace sim {

// The list is short (a few events per model) and unordered: a scan finds
// the earliest, a swap with the last entry removes one. next_ is kept
// without a scan where a change cannot have moved it.

void Scheduler::arm(Event &event, Time when) {
  const bool was_earliest = event.armed() && event.when_ == next_;
  if (!event.armed()) armed_.push_back(&event);
  event.when_ = when;
  event.order_ = order_++;
  if (when <= next_) {
    next_ = when;
  } else if (was_earliest) {
    recompute_next();
  }
}

void Scheduler::remove(Event &event) {
  const auto it = std::find(armed_.begin(), armed_.end(), &event);
  *it = armed_.back();
  armed_.pop_back();
  event.when_ = kNever;
}

void Scheduler::disarm(Event &event) {
  if (!event.armed()) return;
  const bool was_earliest = event.when_ == next_;
  remove(event);
  if (was_earliest) recompute_next();
}

void Scheduler::fire_due(Time t) {
  while (next_ <= t) {
    // The earliest event, ties first-armed first, and the earliest time of
    // the others: next_ once it is gone.
    std::size_t index = 0;
    Time after = kNever;
    for (std::size_t i = 1; i < armed_.size(); ++i) {
      const Event *e = armed_[i], *first = armed_[index];
      if (e->when_ < first->when_ || (e->when_ == first->when_ && e->order_ < first->order_)) {
        after = std::min(after, first->when_);
        index = i;
      } else {
        after = std::min(after, e->when_);
      }
    }
    Event *first = armed_[index];
    armed_[index] = armed_.back();
    armed_.pop_back();
    now_ = first->when_;
    first->when_ = kNever;
    next_ = after;
    first->fire_();
  }
}

void Scheduler::recompute_next() {
  next_ = kNever;
  for (const Event *e : armed_) next_ = std::min(next_, e->when_);
}

}  // namespace sim
