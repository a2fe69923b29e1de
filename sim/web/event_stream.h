// The run's events for the page, in the trace's JSON shape. The board
// thread collects them during a slice (EventStream) and hands them over
// at its end; the server's threads read them from the buffer, each reader
// at its own place, without ever holding the board up. A reader starts
// from a snapshot of the board (every followed pin's level, the console's
// screen, the inputs, the time) and then takes only the events after it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/trace/json_events.h"
#include "sim/web/console_screen.h"

namespace sim::web {

// Where the run stands, for the page's clock and controls: sent beside the
// events as {"t":NS,"speed":1,"rate":0.998,"paused":false,"halted":false},
// and at the end with "ended":true and "exit":STATUS, or "reset":true
// when the run starts again.
struct RunStatus {
  Time now = 0;
  unsigned speed = 1;  // 0: as fast as it goes
  double rate = 0;     // virtual seconds a wall second, as reached lately
  bool paused = false;
  bool halted = false;  // the processor has stopped for good
  bool ended = false;
  int exit_status = 0;  // once ended
  bool reset = false;   // ended for a reset: the page reconnects

  std::string json() const;
};

// The last `capacity` lines, numbered from 0, the run's status and the
// latest snapshot. A reader without a snapshot, or one so far behind that
// the lines it needs are gone, asks for a new one, which the board thread
// makes at the end of its slice.
class EventBuffer {
 public:
  explicit EventBuffer(std::size_t capacity) : capacity_(capacity) {}

  // The board thread's side. The snapshot, when given, is the board after
  // the lines appended with it.
  void append(std::vector<std::string> &lines, std::string status, std::optional<std::string> snapshot = {});
  bool snapshot_wanted() const { return snapshot_wanted_.load(std::memory_order_relaxed); }
  // Wakes every reader for good: the run is over. Readers still take the
  // lines and the snapshot it left.
  void close();

  // A reader's side.
  struct Cursor {
    std::uint64_t next = 0;   // the first line not yet taken
    bool started = false;     // has had a snapshot
    bool asking = false;      // waits for one
    std::uint64_t asked = 0;  // snapshots made when it asked
  };
  struct Batch {
    std::string snapshot;  // empty: none this time
    std::vector<std::string> lines;
    std::string status;
  };
  // A snapshot if the reader needs one and there is a new one, then the
  // lines after it (at most `max`); waits up to `wait` when there is
  // nothing. False once closed and the reader has taken everything.
  bool read(Cursor &cursor, Batch &out, std::size_t max, std::chrono::milliseconds wait);

 private:
  bool needs_snapshot(const Cursor &c) const { return !c.started || c.next < first_; }
  std::uint64_t end() const { return first_ + lines_.size(); }

  std::mutex mutex_;
  std::condition_variable appended_;
  std::deque<std::string> lines_;
  std::uint64_t first_ = 0;  // number of lines_.front()
  std::size_t capacity_;
  std::string status_;
  std::string snapshot_;
  std::uint64_t snapshot_next_ = 0;  // the first line after it
  std::uint64_t snapshots_ = 0;      // made so far
  std::atomic<bool> snapshot_wanted_{false};
  bool closed_ = false;
};

// Another source of the stream's lines on the board thread (the kernel's
// events): told the finest detail the page gets, and brought up to date
// before each publish.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual void set_detail(Time gap) = 0;
  virtual void flush(Time now) = 0;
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
  void uart_byte(Time t, int port, std::uint8_t byte) override;
  void stopped(Time t, std::string_view where) override;
  void diagnostic(Time t, std::string_view text) override;
  void button(Time t, std::string_view button, int pressed) override;
  void analog_input(Time t, unsigned input, double volts) override;
  // A varying signal's samples: the snapshot shows the last, the stream
  // has the signal's SIGNAL once.
  void analog_sample(Time, unsigned input, double volts) override { analog_[input] = volts; }
  bool watches_pin(std::string_view pin) const override { return pins_.find(pin) != pins_.end(); }
  void set_min_gap(Time gap);
  void add_source(StreamSource &source) { sources_.push_back(&source); }
  // A line of another source, in this slice's batch.
  void append(std::string_view json) { pending_.emplace_back(json); }

  // A part of the snapshot that another view of the board keeps: its
  // value, as JSON text, under `key`; asked for on the board thread.
  void add_snapshot_part(std::string key, std::function<std::string()> json);

  // The slice is over: every held level, the slice's lines, the status
  // and, when a reader waits for one, a snapshot to the buffer.
  void publish(const RunStatus &status);
  // The run is over: as publish, always with a snapshot; then the buffer
  // is closed.
  void publish_last(const RunStatus &status);
  // The board as a page starts from, as JSON.
  std::string snapshot(const RunStatus &status) const;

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
  void flush_held();

  EventBuffer &buffer_;
  std::map<std::string, Pin, std::less<>> pins_;
  Time min_gap_;
  std::vector<std::string> pending_;
  std::vector<StreamSource *> sources_;

  // What the snapshot tells, as the events told it.
  ConsoleScreen console_;
  std::map<std::string, int, std::less<>> buttons_;  // 1 held down
  std::map<unsigned, double> analog_;
  std::string first_diag_;
  Time first_diag_at_ = 0;
  unsigned more_diags_ = 0;
  std::string halt_;
  Time halt_at_ = 0;
  std::vector<std::pair<std::string, std::function<std::string()>>> parts_;
};

}  // namespace sim::web
