/*
 * Carries pin changes from the board thread to the readers. EventStream thins them per pin and
 * gathers the lines in pending_, which needs no lock as only publish() passes them on; EventBuffer
 * then stores them under its mutex and numbers them, so that each reader keeps its own position.
 */
#include "sim/web/event_stream.h"

#include <cstdio>

namespace sim::web {

// ---- buffer -------------------------------------------------------------------

void EventBuffer::append(std::vector<std::string> &lines, std::string status) {
  {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
    for (std::string &l : lines) lines_.push_back(std::move(l));
    while (lines_.size() > capacity_) {
      lines_.pop_front();
      ++first_;
    }
  }
  // Taken before the clear. New lines wake the readers; a status alone waits until their next read
  // or timeout.
  const bool any = !lines.empty();
  lines.clear();
  if (any) appended_.notify_all();
}

bool EventBuffer::read(std::uint64_t &next, std::vector<std::string> &out, std::string &status, std::size_t max,
                       std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  auto end = [this] { return first_ + lines_.size(); };
  appended_.wait_for(lock, wait, [&] { return closed_ || next < end(); });
  if (next < first_) next = first_;
  while (next < end() && out.size() < max) out.push_back(lines_[static_cast<std::size_t>(next++ - first_)]);
  status = status_;
  return !closed_;
}

void EventBuffer::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  appended_.notify_all();
}

// ---- listener -----------------------------------------------------------------

EventStream::EventStream(EventBuffer &buffer, const std::vector<std::string> &pins, Time min_gap)
    : buffer_(buffer), min_gap_(min_gap) {
  for (const std::string &p : pins) pins_.emplace(p, Pin{});
}

void EventStream::send(std::string_view name, Pin &pin, Time t, int level) {
  JsonEvents::pin_changed(t, name, level);
  pin.sent = true;
  pin.sent_at = t;
  pin.sent_level = level;
}

void EventStream::send_held(std::string_view name, Pin &pin) {
  if (!pin.held) return;
  pin.held = false;
  // A pin that went 1, 0, 1 within the gap is back at the level last sent, so nothing goes out.
  if (pin.held_level != pin.sent_level) send(name, pin, pin.held_at, pin.held_level);
}

void EventStream::pin_changed(Time t, std::string_view name, int level) {
  const auto it = pins_.find(name);
  if (it == pins_.end()) return;
  Pin &pin = it->second;
  if (!pin.sent || t >= pin.sent_at + min_gap_) {
    // The held change is older than t and has to go first to keep the pin's times in order.
    send_held(name, pin);
    send(name, pin, t, level);
  } else {
    pin.held = true;
    pin.held_at = t;
    pin.held_level = level;
  }
}

void EventStream::publish(const RunStatus &status) {
  // Must come before the append, since held levels reach pending_ only through send(); append()
  // then leaves pending_ empty for the next slice.
  for (auto &[name, pin] : pins_) send_held(name, pin);
  char json[128];
  std::snprintf(json, sizeof json, "{\"t\":%llu,\"speed\":%u,\"paused\":%s,\"halted\":%s}",
                static_cast<unsigned long long>(to_ns(status.now)), status.speed, status.paused ? "true" : "false",
                status.halted ? "true" : "false");
  buffer_.append(pending_, json);
}

}  // namespace sim::web
