/*
 * Keeps a history of the states of tasks and of the times watched pins changed, and answers
 * questions about it. Kernel events and pin changes append to the histories in the order they
 * arrive; a state lasts from its entry to the next entry, and the last one is still open. The
 * queries rely on the entries being in time order, and give nothing, zero or an empty string for a
 * task or pin not seen.
 */
#include "sim/runner/kernel_steps.h"

#include <algorithm>

namespace sim::runner {

namespace {
constexpr std::string_view kStates[] = {"running", "ready", "blocked", "delayed"};
}

bool KernelWatch::is_state(std::string_view s) {
  return std::find(std::begin(kStates), std::end(kStates), s) != std::end(kStates);
}

void KernelWatch::set(std::string_view task, Time t, std::string_view state) {
  auto &changes = tasks_[std::string(task)];
  // A repeated state adds no entry, so an entry's time is when the state began and neighbours
  // differ.
  if (!changes.empty() && changes.back().state == state) return;
  changes.push_back({t, std::string(state)});
}

void KernelWatch::event(const kview::KernelEvent &e) {
  using kview::EventKind;
  using kview::SwitchReason;
  switch (e.kind) {
    case EventKind::kTaskCreated: set(e.name, e.t, "ready"); break;
    case EventKind::kWake: set(e.name, e.t, "ready"); break;
    case EventKind::kSwitch:
      if (!e.from_name.empty()) {
        const char *state = e.reason == SwitchReason::kBlocked   ? "blocked"
                            : e.reason == SwitchReason::kDelayed ? "delayed"
                                                                 : "ready";
        set(e.from_name, e.t, state);
      }
      set(e.name, e.t, "running");
      // Tasks the event lists as ready are brought up to date here if their last entry says
      // otherwise.
      for (std::string_view r : e.ready)
        if (state(r) != "ready") set(r, e.t, "ready");
      break;
    default: break;
  }
}

void KernelWatch::pin_changed(Time t, std::string_view pin, int) {
  if (watches_pin(pin)) pin_changes_[std::string(pin)].push_back(t);
}

std::optional<Time> KernelWatch::state_from(std::string_view task, std::string_view state, Time t) const {
  const auto it = tasks_.find(task);
  if (it == tasks_.end()) return std::nullopt;
  const auto &changes = it->second;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].state != state) continue;
    // A state left exactly at t no longer counts. With running from 5 and blocked from 9, asking
    // for running from 7 gives 7, while from 9 it gives nothing unless a later run follows.
    const bool still = i + 1 == changes.size() || changes[i + 1].t > t;
    if (changes[i].t >= t) return changes[i].t;
    if (still) return t;  // in the state already at t
  }
  return std::nullopt;
}

std::optional<Time> KernelWatch::run_from(std::string_view task, Time t) const {
  const auto it = tasks_.find(task);
  if (it == tasks_.end()) return std::nullopt;
  for (const Change &c : it->second)
    if (c.state == "running" && c.t >= t) return c.t;
  return std::nullopt;
}

std::optional<Time> KernelWatch::pin_change_from(std::string_view pin, Time t) const {
  const auto it = pin_changes_.find(pin);
  if (it == pin_changes_.end()) return std::nullopt;
  const auto at = std::lower_bound(it->second.begin(), it->second.end(), t);
  if (at == it->second.end()) return std::nullopt;
  return *at;
}

Time KernelWatch::running_between(std::string_view task, Time a, Time b) const {
  const auto it = tasks_.find(task);
  if (it == tasks_.end() || b <= a) return 0;
  const auto &changes = it->second;
  Time total = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].state != "running") continue;
    const Time from = std::max(a, changes[i].t);
    // An open last state runs to b. Running from 10 and ready from 30, asked for 20 to 50, gives
    // 30 - 20 = 10.
    const Time to = std::min(b, i + 1 < changes.size() ? changes[i + 1].t : b);
    if (to > from) total += to - from;
  }
  return total;
}

std::string KernelWatch::state(std::string_view task) const {
  const auto it = tasks_.find(task);
  return it == tasks_.end() || it->second.empty() ? std::string() : it->second.back().state;
}

std::string KernelWatch::names() const {
  std::string s;
  for (const auto &[name, changes] : tasks_) s += (s.empty() ? "\"" : ", \"") + name + "\"";
  return s.empty() ? "none" : s;
}

}  // namespace sim::runner
