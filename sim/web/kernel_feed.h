// The kernel's story for the page's kernel panel. On the board thread the
// feed hears every kernel event: it keeps the tasks' and objects' state
// now, sent as a "k-state" line at the end of each slice that changed it
// (and whole to a page that comes late), and puts the events the timeline
// draws into the page's stream, as "k-" lines beside the pins' and the
// console's. A burst of more events than the page can draw is cut at a
// budget a window of virtual time, and at one a window of wall time (a run
// as fast as it goes), and sent as one "k-gap" line saying how many were
// left out; the state is never cut, and sent at most every kStateEvery.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/kernel_view/kernel_events.h"
#include "sim/web/event_stream.h"

namespace sim::web {

class KernelFeed : public kview::KernelSink, public StreamSource {
 public:
  // At most `budget` lines in each `window` of virtual time, as the pins'
  // thinning: the window grows with the page's speed.
  KernelFeed(EventStream &stream, Time window, unsigned budget = kDefaultBudget);
  void event(const kview::KernelEvent &e) override;
  void set_detail(Time window) override { window_ = window; }
  // A task's stack bytes never touched yet.
  void set_stack_margin(const std::string &task, std::uint32_t bytes);
  // Where the margins come from: read at a slice's end, at most once each
  // `every` of virtual time and each kStateEvery of wall time (a read
  // scans the stacks). `of` names stacks that are not the target's
  // ("x86-64": the host core's), for the page to say so.
  using MarginReader = std::function<std::vector<std::pair<std::string, std::uint32_t>>()>;
  void read_margins_with(MarginReader reader, Time every, std::string of = "");
  // The slice is over: a pending gap, and the state if it changed, to the
  // stream. The stream calls it before it publishes.
  void flush(Time now) override;
  // {"tasks":[...],"objects":[...]}: the tables as they are now.
  std::string state_json() const;

  void end(Time) override { state_due_ = true; }

  // A page takes some tens of thousands of lines a second and a table's
  // change a few times a second; what a run sends more often only costs.
  static constexpr unsigned kDefaultBudget = 64;
  static constexpr unsigned kWallBudget = 640;
  static constexpr std::chrono::milliseconds kWallWindow{10}, kStateEvery{50};
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void set_clock(Clock clock) { clock_ = std::move(clock); }

 private:
  enum class State : std::uint8_t { kReady, kRunning, kBlocked, kDelayed };
  struct Task {
    std::string name;
    bool has_priority = false;  // a task first met in a switch, not at its creation
    unsigned priority = 0, base_priority = 0;
    State state = State::kReady;
    std::string on;  // what a blocked task waits on
    bool has_margin = false;
    std::uint32_t margin = 0;
  };
  struct Object {
    std::string name;
    kview::ObjectKind kind{};
    std::int64_t capacity = 0, fill = 0;
    kview::Address holder = 0;  // a mutex's
  };

  void track(const kview::KernelEvent &e);
  void line(const kview::KernelEvent &e);
  bool admit(Time t);
  void send_gap();
  Task *task(kview::Address a);
  // The task, added under `name` when first met.
  Task *met(kview::Address a, std::string_view name);
  void set_state(std::string_view name, State s);

  // Line building, without an allocation per event once grown.
  void start(Time t, const char *ev);
  void field(const char *name, std::string_view value);
  void field(const char *name, long long value);

  EventStream &stream_;
  Time window_;
  unsigned budget_;
  Time window_start_ = 0;
  unsigned sent_in_window_ = 0;
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
  std::chrono::steady_clock::time_point wall_start_{}, state_sent_{};
  unsigned sent_in_wall_ = 0;
  bool state_due_ = true;  // the first change goes at once
  std::uint64_t dropped_ = 0;
  Time dropped_from_ = 0, dropped_to_ = 0;

  std::vector<kview::Address> task_order_, object_order_;
  std::unordered_map<kview::Address, Task> tasks_;
  std::unordered_map<kview::Address, Object> objects_;
  kview::Address running_ = 0;
  bool changed_ = false;
  std::string line_;
  MarginReader margins_;
  std::string margins_of_;
  Time margins_every_ = 0, margins_at_ = 0;
  std::chrono::steady_clock::time_point margins_wall_{};
  bool margins_read_ = false;
};

}  // namespace sim::web
