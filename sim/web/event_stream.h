// The run's events for the page, in the trace's JSON shape. The board
// thread collects them during a slice (EventStream) and hands them over
// at its end; the server's threads read them from the buffer, each reader
// at its own place, without ever holding the board up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/trace/json_events.h"

namespace sim::web {

// Where the run stands, for the page's clock and controls: sent beside the
// events as {"t":NS,"speed":1,"paused":false,"halted":false}.
struct RunStatus {
  Time now = 0;
  unsigned speed = 1;  // 0: as fast as it goes
  bool paused = false;
  bool halted = false;  // the processor has stopped for good
};

// The last `capacity` lines, numbered from 0, and the run's status. A reader that falls further
// behind skips to the oldest line kept.
class EventBuffer {
 public:
  explicit EventBuffer(std::size_t capacity) : capacity_(capacity) {}
  void append(std::vector<std::string> &lines, std::string status);  // takes the lines
  // The lines from number `next` on (at most `max`), `next` moved past
  // them, and the status; waits up to `wait` when there are no lines.
  // False once closed.
  bool read(std::uint64_t &next, std::vector<std::string> &out, std::string &status, std::size_t max,
            std::chrono::milliseconds wait);
  // Wakes every reader for good: the run is over.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable appended_;
  std::deque<std::string> lines_;
  std::uint64_t first_ = 0;  // number of lines_.front()
  std::size_t capacity_;
  std::string status_;
  bool closed_ = false;
};

// The listener on the board thread. It follows the chart's pins only, so
// that the console line still carries whole characters. A pin that
// changes faster than the page can draw is thinned: of its changes within
// `min_gap` of the last one sent, only the latest level goes out, at its
// own time, and always before the slice ends; slow pins lose nothing.
class EventStream : public JsonEvents {
 public:
  EventStream(EventBuffer &buffer, const std::vector<std::string> &pins, Time min_gap);
  void pin_changed(Time t, std::string_view pin, int level) override;
  bool watches_pin(std::string_view pin) const override { return pins_.find(pin) != pins_.end(); }
  void set_min_gap(Time gap) { min_gap_ = gap; }
  // The slice is over: every held level, the slice's lines and the
  // status to the buffer.
  void publish(const RunStatus &status);

 private:
  struct Pin {
    bool sent = false;
    Time sent_at = 0;
    int sent_level = 0;
    bool held = false;
    Time held_at = 0;
    int held_level = 0;
  };
  void line(std::string_view json) override { pending_.emplace_back(json); }
  void send(std::string_view name, Pin &pin, Time t, int level);
  void send_held(std::string_view name, Pin &pin);

  EventBuffer &buffer_;
  std::map<std::string, Pin, std::less<>> pins_;
  Time min_gap_;
  std::vector<std::string> pending_;
};

}  // namespace sim::web
