/*
 * Turns kernel events into JSON lines for the stream and, from the same events, keeps tables of
 * tasks and objects. event writes the line first and updates the tables after it. Lines are
 * limited by a budget per window of virtual time and another of wall time; those left out are
 * counted and summed up in one gap line. flush, which the stream calls before each publish, renews
 * the wall budget when due, sends a waiting gap, reads the stack margins and sends the changed
 * tables as a k-state line.
 */
#include "sim/web/kernel_feed.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "sim/trace/json_events.h"

namespace sim::web {

using kview::EventKind;
using kview::KernelEvent;
using kview::ObjectKind;
using kview::SwitchReason;

KernelFeed::KernelFeed(EventStream &stream, Time window, unsigned budget)
    : stream_(stream), window_(window), budget_(budget) {
  // The stream keeps a pointer to this object here and in the snapshot part below, so it must stay
  // at this address for as long as the stream publishes.
  stream.add_source(*this);
  stream.add_snapshot_part("kernel", [this] { return state_json(); });
}

// The line first: a gap it closes ends in the state before this event.
void KernelFeed::event(const KernelEvent &e) {
  line(e);
  track(e);
}

KernelFeed::Task *KernelFeed::task(kview::Address a) {
  const auto it = tasks_.find(a);
  return it == tasks_.end() ? nullptr : &it->second;
}

// Finds or adds a task; address 0 means there is none. A task met before its name is known takes
// the first name that comes, and later names do not replace it.
KernelFeed::Task *KernelFeed::met(kview::Address a, std::string_view name) {
  if (a == 0) return nullptr;
  auto [it, added] = tasks_.try_emplace(a);
  if (added) {
    task_order_.push_back(a);
    changed_ = true;
  }
  if (it->second.name.empty()) it->second.name = std::string(name);
  return &it->second;
}

// Goes by name because the ready list of a switch holds names, not addresses, so tasks that share
// a name change together. The running task is left as it is.
void KernelFeed::set_state(std::string_view name, State s) {
  for (auto &[address, t] : tasks_)
    if (t.name == name && t.state != State::kRunning) {
      if (t.state != s) changed_ = true;
      t.state = s;
      t.on.clear();
    }
}

// What the tables show, from every event: none is ever left out here.
void KernelFeed::track(const KernelEvent &e) {
  // An object is named at its first call (by the registry or its variable).
  if (e.kind == EventKind::kCall && e.object_kind != ObjectKind::kTask && !e.object_name.empty())
    if (const auto it = objects_.find(e.object); it != objects_.end() && it->second.name != e.object_name) {
      it->second.name = std::string(e.object_name);
      changed_ = true;
    }
  switch (e.kind) {
    case EventKind::kTaskCreated:
      if (Task *t = met(e.task, e.name)) {
        t->has_priority = true;
        t->priority = t->base_priority = static_cast<unsigned>(e.value);
        changed_ = true;
      }
      break;
    case EventKind::kObjectCreated: {
      if (e.object_kind == ObjectKind::kTimer || e.object_kind == ObjectKind::kTask) break;
      Object &o = objects_[e.object];
      if (o.name.empty()) object_order_.push_back(e.object);
      o.name = std::string(e.object_name.empty() ? e.name : e.object_name);
      o.kind = e.object_kind;
      o.capacity = e.value;
      changed_ = true;
      break;
    }
    case EventKind::kSwitch: {
      if (Task *from = met(e.from, e.from_name)) {
        switch (e.reason) {
          case SwitchReason::kBlocked:
            from->state = State::kBlocked;
            from->on = e.object_name.empty() ? "a notification" : std::string(e.object_name);
            break;
          case SwitchReason::kDelayed:
            from->state = State::kDelayed;
            from->on.clear();
            break;
          default: from->state = State::kReady; from->on.clear();
        }
      }
      // The order matters: the task switched from has left kRunning, so the list can make it ready
      // again, and the task switched to is set last, so being on the list does not leave it ready.
      for (std::string_view name : e.ready) set_state(name, State::kReady);
      if (Task *to = met(e.task, e.name)) {
        to->state = State::kRunning;
        to->on.clear();
      }
      running_ = e.task;
      changed_ = true;
      break;
    }
    case EventKind::kWake:
      if (Task *t = met(e.task, e.name); t && t->state != State::kRunning) {
        t->state = State::kReady;
        t->on.clear();
        changed_ = true;
      }
      break;
    case EventKind::kFill:
      if (const auto it = objects_.find(e.object); it != objects_.end()) {
        it->second.fill = e.value;
        it->second.holder = e.task;
        changed_ = true;
      }
      break;
    case EventKind::kPriority:
      if (Task *t = met(e.task, e.name)) {
        // The first priority seen serves as the base when the creation was not. A task created at
        // 2 and raised to 5 shows priority 5, base 2.
        if (!t->has_priority) t->base_priority = static_cast<unsigned>(e.value);
        t->has_priority = true;
        t->priority = static_cast<unsigned>(e.value);
        changed_ = true;
      }
      break;
    default: break;
  }
}

void KernelFeed::set_stack_margin(const std::string &name, std::uint32_t bytes) {
  for (auto &[address, t] : tasks_)
    if (t.name == name && (!t.has_margin || t.margin != bytes)) {
      t.has_margin = true;
      t.margin = bytes;
      changed_ = true;
    }
}

// ---- the lines ------------------------------------------------------------------

void KernelFeed::start(Time t, const char *ev) {
  // Leaves the object open: the caller adds its fields and the closing brace.
  line_ = "{\"t\":";
  field(nullptr, static_cast<long long>(to_ns(t)));
  line_ += ",\"ev\":\"";
  line_ += ev;
  line_ += '"';
}

void KernelFeed::field(const char *name, std::string_view value) {
  line_ += ",\"";
  line_ += name;
  line_ += "\":";
  append_json_string(line_, value);
}

void KernelFeed::field(const char *name, long long value) {
  if (name) {
    line_ += ",\"";
    line_ += name;
    line_ += "\":";
  }
  // The longest value, with its sign, takes 20 characters; to_chars adds no terminator.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  line_.append(buf, r.ptr);
}

// Whether one more line fits the window that holds t; what does not is
// counted for the gap line.
bool KernelFeed::admit(Time t) {
  // A window starts at the first event past the old one, not on a fixed grid: with a window of 10
  // from 0, an event at 25 opens 25 to 35.
  if (t >= window_start_ + window_) {
    window_start_ = t;
    sent_in_window_ = 0;
  }
  if (sent_in_window_ < budget_ && sent_in_wall_ < kWallBudget) {
    // The gap goes out before the line that ends it and is not counted in either budget.
    send_gap();
    ++sent_in_window_;
    ++sent_in_wall_;
    return true;
  }
  if (dropped_++ == 0) dropped_from_ = t;
  dropped_to_ = t;
  return false;
}

// The events left out, and the task that ran at their end: the page draws
// what it knows again from there.
void KernelFeed::send_gap() {
  if (dropped_ == 0) return;
  start(dropped_from_, "k-gap");
  field("to", static_cast<long long>(to_ns(dropped_to_)));
  field("dropped", static_cast<long long>(dropped_));
  // track has not run for the event that closes the gap, so running_ is still the task from before
  // it.
  if (const Task *t = task(running_)) field("running", t->name);
  line_ += '}';
  stream_.append(line_);
  dropped_ = 0;
}

void KernelFeed::line(const KernelEvent &e) {
  const char *ev = nullptr;
  switch (e.kind) {
    case EventKind::kTaskCreated: ev = "k-task"; break;
    case EventKind::kSwitch: ev = "k-switch"; break;
    case EventKind::kExceptionEnter: ev = "k-enter"; break;
    case EventKind::kExceptionExit: ev = "k-exit"; break;
    case EventKind::kCall: ev = "k-call"; break;
    case EventKind::kCallEnd: ev = "k-return"; break;
    case EventKind::kWake: ev = "k-wake"; break;
    default: return;  // the tables carry the rest
  }
  // A task's row is never left out: the timeline names its rows from them.
  if (e.kind != EventKind::kTaskCreated && !admit(e.t)) return;
  // Only after admit, which may build a gap line in the same line_.
  start(e.t, ev);
  switch (e.kind) {
    case EventKind::kTaskCreated:
      field("task", e.name);
      field("prio", e.value);
      break;
    case EventKind::kSwitch:
      field("from", e.from_name);
      field("to", e.name);
      field("why", kview::reason_name(e.reason));
      if (!e.object_name.empty()) field("on", e.object_name);
      line_ += ",\"ready\":[";
      for (std::size_t i = 0; i < e.ready.size(); ++i) {
        if (i) line_ += ',';
        append_json_string(line_, e.ready[i]);
      }
      line_ += ']';
      break;
    case EventKind::kExceptionEnter:
      field("n", e.exception);
      field("name", e.name);
      field("nest", e.nesting);
      if (e.tail_chained) field("chained", 1);
      if (e.latency != kNever) field("latency", static_cast<long long>(to_ns(e.latency)));
      break;
    case EventKind::kExceptionExit: field("n", e.exception); break;
    case EventKind::kCall:
      field("id", e.id);
      field("op", kview::call_name(e.call));
      if (!e.object_name.empty()) field("object", e.object_name);
      // A call with no caller name, task or exception is put down to main.
      field("by", e.caller_name.empty() && e.caller == 0 && e.caller_exception == 0 ? "main" : e.caller_name);
      if (e.caller_exception) field("by_irq", e.caller_exception);
      break;
    case EventKind::kCallEnd:
      field("id", e.id);
      field("outcome", kview::outcome_name(e.outcome));
      field("value", e.value);
      break;
    case EventKind::kWake:
      field("id", e.id);
      field("task", e.name);
      if (!e.object_name.empty()) field("object", e.object_name);
      break;
    default: break;
  }
  line_ += '}';
  stream_.append(line_);
}

// ---- the state ------------------------------------------------------------------

void KernelFeed::read_margins_with(MarginReader reader, Time every, std::string of) {
  margins_ = std::move(reader);
  margins_every_ = every;
  margins_of_ = std::move(of);
}

void KernelFeed::flush(Time now) {
  const auto wall = clock_();
  // Renewed here and not in admit, so it bounds the admitted lines of one slice, however many
  // windows of virtual time that spans.
  if (wall >= wall_start_ + kWallWindow) {
    wall_start_ = wall;
    sent_in_wall_ = 0;
  }
  // A gap is told even if no event follows it; the budget of virtual time is not asked.
  if (sent_in_wall_ < kWallBudget) send_gap();
  // The first flush reads at once; later reads need both the virtual and the wall interval to have
  // passed. This comes before the test of changed_, so that a new margin goes out with this state.
  if (margins_ && (!margins_read_ || (now >= margins_at_ + margins_every_ && wall >= margins_wall_ + kStateEvery))) {
    margins_read_ = true;
    margins_at_ = now;
    margins_wall_ = wall;
    for (const auto &[task, bytes] : margins_()) set_stack_margin(task, bytes);
  }
  // When it is too soon, changed_ stays set and a later flush sends the state.
  if (!changed_ || !(state_due_ || wall >= state_sent_ + kStateEvery)) return;
  changed_ = state_due_ = false;
  state_sent_ = wall;
  start(now, "k-state");
  line_ += ",\"state\":";
  line_ += state_json();
  line_ += '}';
  stream_.append(line_);
}

std::string KernelFeed::state_json() const {
  // Indexed by State's value, so the names must keep its order.
  static constexpr const char *kStates[] = {"ready", "running", "blocked", "delayed"};
  nlohmann::json tasks = nlohmann::json::array();
  for (kview::Address a : task_order_) {
    const Task &t = tasks_.at(a);
    nlohmann::json j = {{"task", t.name}, {"state", kStates[static_cast<int>(t.state)]}, {"on", t.on}};
    if (t.has_priority) {
      j["prio"] = t.priority;
      j["base"] = t.base_priority;
    }
    if (t.has_margin) j["margin"] = t.margin;
    tasks.push_back(std::move(j));
  }
  nlohmann::json objects = nlohmann::json::array();
  for (kview::Address a : object_order_) {
    const Object &o = objects_.at(a);
    nlohmann::json j = {
        {"object", o.name}, {"kind", kview::object_kind_name(o.kind)}, {"capacity", o.capacity}, {"fill", o.fill}};
    if (o.kind == ObjectKind::kMutex || o.kind == ObjectKind::kRecursiveMutex) {
      // A holder with no task in the table, such as address 0, gives an empty name.
      const auto it = tasks_.find(o.holder);
      j["holder"] = it == tasks_.end() ? "" : it->second.name;
    }
    objects.push_back(std::move(j));
  }
  nlohmann::json state = {{"tasks", tasks}, {"objects", objects}};
  if (!margins_of_.empty()) state["stack"] = margins_of_;
  return state.dump();
}

}  // namespace sim::web
