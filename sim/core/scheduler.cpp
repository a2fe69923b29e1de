#include "sim/core/scheduler.h"

#include <algorithm>

namespace sim {

void Scheduler::arm(Event &event, Time when) {
  if (!event.armed()) armed_.push_back(&event);
  event.when_ = when;
  event.order_ = order_++;
  recompute_next();
}

void Scheduler::disarm(Event &event) {
  if (!event.armed()) return;
  event.when_ = kNever;
  armed_.erase(std::find(armed_.begin(), armed_.end(), &event));
  recompute_next();
}

void Scheduler::advance_to(Time t) {
  while (next_ <= t) {
    // The earliest event; the list is short (a few per model), a scan is cheapest.
    Event *first = nullptr;
    for (Event *e : armed_)
      if (!first || e->when_ < first->when_ || (e->when_ == first->when_ && e->order_ < first->order_))
        first = e;
    now_ = first->when_;
    disarm(*first);
    first->fire_();
  }
  if (t > now_) now_ = t;
}

void Scheduler::recompute_next() {
  next_ = kNever;
  for (const Event *e : armed_) next_ = std::min(next_, e->when_);
}

}  // namespace sim
