// The event queue of the board. Models own their events and arm them for a
// time; the scheduler fires them in time order as the processor's time
// passes. Time never advances inside a model.
#pragma once

#include <functional>
#include <vector>

#include "sim/core/time.h"

namespace sim {

class Scheduler;

class Event {
 public:
  explicit Event(std::function<void()> fire) : fire_(std::move(fire)) {}
  Event(const Event &) = delete;
  Event &operator=(const Event &) = delete;

  bool armed() const { return when_ != kNever; }
  Time when() const { return when_; }

 private:
  friend class Scheduler;
  std::function<void()> fire_;
  Time when_ = kNever;
};

class Scheduler {
 public:
  // The time seen by models: the processor's time, or while an event fires,
  // the time the event was due.
  Time now() const { return now_; }
  Time next() const { return next_; }

  void arm(Event &event, Time when);
  void disarm(Event &event);

  // Fires every event due at or before t, in order, then sets now to t.
  void advance_to(Time t) {
    if (next_ <= t) fire_due(t);
    if (t > now_) now_ = t;
  }
  // advance_to(now() + dt): the events fired are due by then, so now
  // becomes it without a compare.
  void advance_by(Time dt) {
    const Time t = now_ + dt;
    if (next_ <= t) fire_due(t);
    now_ = t;
  }

 private:
  void fire_due(Time t);
  void remove(Event &event);
  [[gnu::cold, gnu::noinline]] void grow();
  void next_from_list() { next_ = count_ == 0 ? kNever : slots_[count_ - 1]->when_; }

  // The armed events are the first count_ slots, in firing order from the
  // back: the last is due first; among events due at the same time, the one
  // armed first. The slots past them are room, grown only when full.
  std::vector<Event *> slots_;
  std::size_t count_ = 0;
  Time now_ = 0;
  Time next_ = kNever;
};

}  // namespace sim
