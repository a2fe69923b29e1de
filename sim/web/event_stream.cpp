/*
 * Gathers a slice's events as JSON lines on the board thread, thinning fast pins and recording
 * what a snapshot needs as the events pass. publish flushes the sources and held pins, then moves
 * the batch into EventBuffer under its mutex. Readers there follow line numbers with their own
 * cursors and ask for a snapshot through a flag, which the next publish answers. publish_last
 * leaves a final snapshot before it closes the buffer.
 */
#include "sim/web/event_stream.h"

#include <nlohmann/json.hpp>

namespace sim::web {

std::string RunStatus::json() const {
  nlohmann::ordered_json j = {
      {"t", to_ns(now)}, {"speed", speed}, {"rate", rate}, {"paused", paused}, {"halted", halted}};
  if (ended) {
    j["ended"] = true;
    j["exit"] = exit_status;
  }
  if (reset) j["reset"] = true;
  return j.dump();
}

// ---- buffer -------------------------------------------------------------------

void EventBuffer::append(std::vector<std::string> &lines, std::string status, std::optional<std::string> snapshot) {
  {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
    for (std::string &l : lines) lines_.push_back(std::move(l));
    // Each dropped line raises first_, so the remaining lines keep their numbers and a cursor
    // below first_ is seen to need a snapshot.
    while (lines_.size() > capacity_) {
      lines_.pop_front();
      ++first_;
    }
    if (snapshot) {
      snapshot_ = std::move(*snapshot);
      // Set after the new lines are in: the snapshot already includes them, so its readers go on
      // from the line after.
      snapshot_next_ = end();
      ++snapshots_;
      snapshot_wanted_ = false;
    }
  }
  // Worked out before the clear: the moved-from strings still count in lines. A new status alone
  // wakes no reader.
  const bool any = !lines.empty() || snapshot;
  lines.clear();
  if (any) appended_.notify_all();
}

bool EventBuffer::read(Cursor &c, Batch &out, std::size_t max, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (needs_snapshot(c) && !c.asking && !closed_) {
    // The one there is may be old: only one made after the asking will do.
    c.asking = true;
    c.asked = snapshots_;
    snapshot_wanted_ = true;
  }
  auto ready = [&] {
    if (needs_snapshot(c)) return closed_ || snapshots_ > c.asked;
    return closed_ || c.next < end();
  };
  appended_.wait_for(lock, wait, ready);
  // Once closed, no newer snapshot will come, so the last one made will do.
  if (needs_snapshot(c) && (snapshots_ > c.asked || closed_) && !snapshot_.empty()) {
    out.snapshot = snapshot_;
    c.next = snapshot_next_;
    c.started = true;
    c.asking = false;
  }
  // With first_ at 40 and next at 42, the first line taken is lines_[2].
  if (!needs_snapshot(c))
    while (c.next < end() && out.lines.size() < max)
      out.lines.push_back(lines_[static_cast<std::size_t>(c.next++ - first_)]);
  out.status = status_;
  return !(closed_ && (needs_snapshot(c) || c.next == end()));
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
  // A pin that went back to the level last sent within the gap has nothing to tell.
  if (pin.held_level != pin.sent_level) send(name, pin, pin.held_at, pin.held_level);
}

void EventStream::flush_held() {
  for (auto &[name, pin] : pins_) send_held(name, pin);
}

void EventStream::pin_changed(Time t, std::string_view name, int level) {
  const auto it = pins_.find(name);
  if (it == pins_.end()) return;
  Pin &pin = it->second;
  // With a gap of 10 and a send at 100, changes at 105 and 108 are held, the later replacing the
  // earlier; one at 110 first sends the level of 108, if it differs from the one sent, then its
  // own.
  if (!pin.sent || t >= pin.sent_at + min_gap_) {
    send_held(name, pin);
    send(name, pin, t, level);
  } else {
    pin.held = true;
    pin.held_at = t;
    pin.held_level = level;
  }
}

void EventStream::uart_byte(Time t, int port, std::uint8_t byte) {
  if (port == 0) console_.feed(byte);
  JsonEvents::uart_byte(t, port, byte);
}

void EventStream::stopped(Time t, std::string_view where) {
  halt_ = where;
  halt_at_ = t;
  JsonEvents::stopped(t, where);
}

void EventStream::diagnostic(Time t, std::string_view text) {
  // Only the first non-empty text is kept; those after it are just counted for the snapshot's
  // "more".
  if (first_diag_.empty()) {
    first_diag_ = text;
    first_diag_at_ = t;
  } else {
    ++more_diags_;
  }
  JsonEvents::diagnostic(t, text);
}

void EventStream::button(Time t, std::string_view button, int pressed) {
  buttons_.insert_or_assign(std::string(button), pressed);
  JsonEvents::button(t, button, pressed);
}

void EventStream::analog_input(Time t, unsigned input, double volts) {
  analog_[input] = volts;
  JsonEvents::analog_input(t, input, volts);
}

void EventStream::add_snapshot_part(std::string key, std::function<std::string()> json) {
  parts_.emplace_back(std::move(key), std::move(json));
}

namespace {
// The console's bytes as the page shows them, one character each (the
// first 256 code points), in the UTF-8 that JSON carries.
std::string as_utf8(const std::string &bytes) {
  std::string s;
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      // Byte 0xE9 becomes 0xC3 0xA9.
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}
}  // namespace

std::string EventStream::snapshot(const RunStatus &status) const {
  using json = nlohmann::ordered_json;
  json pins = json::object();
  for (const auto &[name, pin] : pins_)
    if (pin.sent) pins[name] = {to_ns(pin.sent_at), pin.sent_level};
  json lines = json::array();
  for (const std::string &l : console_.lines()) lines.push_back(as_utf8(l));
  json buttons = json::object();
  for (const auto &[name, pressed] : buttons_) buttons[name] = pressed;
  json analog = json::object();
  for (const auto &[input, volts] : analog_) analog[std::to_string(input)] = volts;
  json j = {{"t", to_ns(status.now)}, {"status", json::parse(status.json())},
            {"pins", pins},           {"console", {{"lines", lines}, {"col", console_.column()}}},
            {"buttons", buttons},     {"ain", analog},
            {"diag", nullptr},        {"halt", nullptr}};
  if (!first_diag_.empty())
    j["diag"] = {{"t", to_ns(first_diag_at_)}, {"text", as_utf8(first_diag_)}, {"more", more_diags_}};
  if (!halt_.empty()) j["halt"] = {{"t", to_ns(halt_at_)}, {"where", halt_}};
  // A part must return valid JSON text, since parse throws on anything else.
  for (const auto &[key, part] : parts_) j[key] = json::parse(part());
  return j.dump();
}

void EventStream::set_min_gap(Time gap) {
  min_gap_ = gap;
  for (StreamSource *s : sources_) s->set_detail(gap);
}

void EventStream::publish(const RunStatus &status) {
  // Sources may add lines to pending_ here, so they go before the append.
  for (StreamSource *s : sources_) s->flush(status.now);
  flush_held();  // the snapshot's levels are the sent ones
  std::optional<std::string> snap;
  // Made before the append, from the state that this slice's lines lead to.
  if (buffer_.snapshot_wanted()) snap = snapshot(status);
  buffer_.append(pending_, status.json(), std::move(snap));
}

void EventStream::publish_last(const RunStatus &status) {
  for (StreamSource *s : sources_) s->flush(status.now);
  flush_held();
  buffer_.append(pending_, status.json(), snapshot(status));
  // Only after the append, so that a reader told of the end finds the last lines and snapshot.
  buffer_.close();
}

}  // namespace sim::web
