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
  if (count_ == slots_.size()) [[unlikely]]
    grow();
  std::size_t i = count_++;
  for (; i > 0 && slots_[i - 1]->when_ <= when; --i) slots_[i] = slots_[i - 1];
  slots_[i] = &event;
  next_from_list();
}

void Scheduler::grow() { slots_.resize(2 * slots_.size() + 8); }

void Scheduler::remove(Event &event) {
  Event **const end = slots_.data() + count_;
  Event **const at = std::find(slots_.data(), end, &event);
  std::copy(at + 1, end, at);
  --count_;
  event.when_ = kNever;
}

void Scheduler::disarm(Event &event) {
  if (!event.armed()) return;
  remove(event);
  next_from_list();
}

void Scheduler::fire_due(Time t) {
  while (next_ <= t) {
    Event *first = slots_[--count_];
    now_ = first->when_;
    first->when_ = kNever;
    next_from_list();
    first->fire_();
  }
}

}  // namespace sim
