/*
 * Folds the stream of kernel events into running totals and prints them as a table. event updates
 * the task, interrupt or object an event names, adding it when first met, and the index members
 * lead from the kernel's numbers to places in the vectors. Times are differences between event
 * times, so events must come in time order. end closes the interval of the task still running and
 * sets the length of the run, so it goes before table; stack only fills in tasks already met.
 */
#include "sim/kernel_view/kernel_stats.h"

#include <algorithm>
#include <cstdio>

namespace sim::kview {

namespace {

std::string us(Time t) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f us", static_cast<double>(to_ns(t)) / 1000.0);
  return b;
}

}  // namespace

KernelStats::Task &KernelStats::task(unsigned id, std::string_view name) {
  // The size before the push is the place the new task then takes; a known id keeps its old place.
  // The reference returned holds only until another task is added, since tasks_ may then move.
  auto [it, fresh] = task_index_.emplace(id, tasks_.size());
  if (fresh) tasks_.push_back({std::string(name)});
  return tasks_[it->second];
}

KernelStats::Task *KernelStats::task_named(std::string_view name) {
  for (Task &t : tasks_)
    if (t.name == name) return &t;
  return nullptr;
}

KernelStats::Object &KernelStats::object(const KernelEvent &e) {
  // Object numbers count from 1 within each kind, so queue 1 and mutex 1 share a number and the
  // key needs the kind too.
  auto [it, fresh] = object_index_.emplace(std::pair{static_cast<int>(e.object_kind), e.object_id}, objects_.size());
  if (fresh) objects_.push_back({std::string(e.object_name), std::string(object_kind_name(e.object_kind))});
  return objects_[it->second];
}

void KernelStats::event(const KernelEvent &e) {
  switch (e.kind) {
    case EventKind::kTaskCreated: task(e.task_id, e.name); break;
    case EventKind::kSwitch: {
      if (e.from_id != 0) {
        Task &from = task(e.from_id, e.from_name);
        // Handlers cause no switch event of their own, so the time they take counts as running
        // time of the task they interrupted.
        from.running += e.t - running_since_;
        // Still ready: it waits from now on.
        if (e.reason == SwitchReason::kPreempted || e.reason == SwitchReason::kYielded ||
            e.reason == SwitchReason::kTimeSlice)
          from.ready_since = e.t;
      }
      Task &to = task(e.task_id, e.name);
      ++to.switches;
      // A task woken at 100 and switched in at 130 was ready for 30. kNever means that no wait was
      // being timed.
      if (to.ready_since != kNever) to.longest_ready = std::max(to.longest_ready, e.t - to.ready_since);
      to.ready_since = kNever;
      // This also starts the wait of tasks that became ready without a wake event, such as after a
      // delay; one already waiting keeps its earlier start.
      for (std::string_view r : e.ready)
        if (Task *t = task_named(r); t && t->ready_since == kNever) t->ready_since = e.t;
      running_ = e.task_id;
      running_since_ = e.t;
      break;
    }
    case EventKind::kWake: {
      Task &t = task(e.task_id, e.name);
      if (t.ready_since == kNever) t.ready_since = e.t;
      break;
    }
    case EventKind::kExceptionEnter: {
      if (e.exception >= interrupt_index_.size()) interrupt_index_.resize(e.exception + 1, kNone);
      std::size_t &index = interrupt_index_[e.exception];
      if (index == kNone) {
        index = interrupts_.size();
        interrupts_.push_back({std::string(e.name)});
      }
      Interrupt &i = interrupts_[index];
      ++i.count;
      i.entered = e.t;
      // The first latency replaces the kNever mark instead of being compared with it.
      if (e.latency != kNever)
        i.worst_latency = i.worst_latency == kNever ? e.latency : std::max(i.worst_latency, e.latency);
      break;
    }
    case EventKind::kExceptionExit: {
      if (e.exception >= interrupt_index_.size() || interrupt_index_[e.exception] == kNone) break;
      Interrupt &i = interrupts_[interrupt_index_[e.exception]];
      // Entry to exit, so handlers that interrupted this one are counted in its time.
      i.longest = std::max(i.longest, e.t - i.entered);
      break;
    }
    case EventKind::kCall:
      // An event without an object has number 0 but still the default kind kQueue, so the number
      // is tested. Notifications name a task and are left out.
      if (e.object_id != 0 && e.object_kind != ObjectKind::kTask) {
        ++object(e).operations;
        call_start_.emplace_back(e.id, e.t);
      }
      break;
    case EventKind::kCallEnd:
      if (const auto it =
              std::find_if(call_start_.begin(), call_start_.end(), [&](const auto &c) { return c.first == e.id; });
          it != call_start_.end()) {
        // The time runs from the call's entry to its return, so it includes the wait for the
        // processor after the wake. Calls that never blocked do not count.
        if (e.outcome == Outcome::kWoke || e.outcome == Outcome::kTimedOut) {
          Object &o = object(e);
          o.longest_block = std::max(o.longest_block, e.t - it->second);
        }
        call_start_.erase(it);
      }
      break;
    case EventKind::kFill: {
      Object &o = object(e);
      o.highest = std::max(o.highest, e.value);
      break;
    }
    default: break;
  }
}

void KernelStats::end(Time t) {
  end_ = t;
  // 0 means no task has run. Otherwise the switch that set running_ also made the entry looked up
  // here, and moving running_since_ keeps a second end from adding the same time twice.
  if (running_ != 0) {
    tasks_[task_index_[running_]].running += t - running_since_;
    running_since_ = t;
  }
}

void KernelStats::stack(std::string_view name, std::uint32_t bytes, std::uint32_t used, bool overflowed) {
  for (Task &t : tasks_)
    if (t.name == name && t.stack_bytes == 0) {  // tasks of one name in creation order
      t.stack_bytes = bytes;
      t.stack_used = used;
      t.stack_overflowed = overflowed;
      return;
    }
}

void KernelStats::input_edge(Time t) {
  // Edges at 10 and 12 and a change at 15 make one response of 5, measured from the first edge.
  if (input_at_ == kNever) input_at_ = t;
}

void KernelStats::output_change(Time t) {
  if (input_at_ == kNever) return;
  responses_.push_back(t - input_at_);
  input_at_ = kNever;
}

std::string KernelStats::table() const {
  std::string s;
  char line[256];
  s += "kernel view: tasks\n";
  const int stack_width = std::max(14, static_cast<int>(stack_heading_.size()) + 1);
  std::snprintf(line, sizeof line, "  %-16s %7s %9s %18s %*s\n", "task", "cpu", "switches", "longest ready",
                stack_width, stack_heading_.c_str());
  s += line;
  for (const Task &t : tasks_) {
    // The share is of the whole run from time 0, so the time before the first task belongs to no
    // row.
    const double share = end_ ? 100.0 * static_cast<double>(t.running) / static_cast<double>(end_) : 0.0;
    char stack[32] = "-";
    if (t.stack_overflowed)
      std::snprintf(stack, sizeof stack, "overflowed");
    else if (t.stack_bytes != 0)
      std::snprintf(stack, sizeof stack, "%u/%u", t.stack_used, t.stack_bytes);
    std::snprintf(line, sizeof line, "  %-16s %6.2f%% %9u %18s %*s\n", t.name.c_str(), share, t.switches,
                  us(t.longest_ready).c_str(), stack_width, stack);
    s += line;
  }
  s += "kernel view: interrupts\n";
  std::snprintf(line, sizeof line, "  %-24s %8s %16s %16s\n", "handler", "count", "longest", "worst latency");
  s += line;
  for (const Interrupt &i : interrupts_) {
    std::snprintf(line, sizeof line, "  %-24s %8u %16s %16s\n", i.name.c_str(), i.count, us(i.longest).c_str(),
                  i.worst_latency == kNever ? "-" : us(i.worst_latency).c_str());
    s += line;
  }
  s += "kernel view: objects\n";
  std::snprintf(line, sizeof line, "  %-20s %-18s %10s %8s %16s\n", "object", "kind", "operations", "highest",
                "longest block");
  s += line;
  for (const Object &o : objects_) {
    std::snprintf(line, sizeof line, "  %-20s %-18s %10u %8lld %16s\n", o.name.c_str(), o.kind.c_str(), o.operations,
                  static_cast<long long>(o.highest), us(o.longest_block).c_str());
    s += line;
  }
  if (!responses_.empty()) {
    // A copy is sorted, so responses() keeps the order of the run. Of 4 responses the median shown
    // is r[2], the upper of the middle two.
    std::vector<Time> r = responses_;
    std::sort(r.begin(), r.end());
    std::snprintf(line, sizeof line, "kernel view: input to output: %zu responses, min %s, median %s, max %s\n",
                  r.size(), us(r.front()).c_str(), us(r[r.size() / 2]).c_str(), us(r.back()).c_str());
    s += line;
  }
  return s;
}

}  // namespace sim::kview
