#include "sim/core/scheduler.h"

#include <algorithm>

namespace sim {

// The list is short (a few events per model) and kept sorted, so that the
// event due next is taken off its end. Most events are armed for soon and
// find their place near the end.

void Scheduler::arm(Event &event, Time when) {
  if (event.armed()) remove(event);
  event.when_ = when;
  // Before every event due at or before `when`: a tie fires after the
  // events armed earlier.
  armed_.push_back(&event);
  std::size_t i = armed_.size() - 1;
  for (; i > 0 && armed_[i - 1]->when_ <= when; --i) armed_[i] = armed_[i - 1];
  armed_[i] = &event;
  next_from_list();
}

void Scheduler::remove(Event &event) {
  armed_.erase(std::find(armed_.rbegin(), armed_.rend(), &event).base() - 1);
  event.when_ = kNever;
}

void Scheduler::disarm(Event &event) {
  if (!event.armed()) return;
  remove(event);
  next_from_list();
}

void Scheduler::fire_due(Time t) {
  while (next_ <= t) {
    Event *first = armed_.back();
    armed_.pop_back();
    now_ = first->when_;
    first->when_ = kNever;
    next_from_list();
    first->fire_();
  }
}

}  // namespace sim
