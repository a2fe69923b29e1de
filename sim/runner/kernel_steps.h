// What the kernel steps of a scenario (expect-latency, expect-task,
// expect-cpu) judge: each task's state and runs as the kernel view tells
// them, and the changes of the pins the steps name.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/kernel_view/kernel_events.h"
#include "sim/machine/machine.h"

namespace sim::runner {

class KernelWatch : public kview::KernelSink, public Listener {
 public:
  explicit KernelWatch(std::set<std::string> pins) : pins_(std::move(pins)) {}

  // The states a step can name.
  static bool is_state(std::string_view s);

  void event(const kview::KernelEvent &e) override;
  void pin_changed(Time t, std::string_view pin, int level) override;
  bool watches_pin(std::string_view pin) const override { return pins_.count(std::string(pin)) != 0; }

  // The first start of a run of the task at or after t.
  std::optional<Time> run_from(std::string_view task, Time t) const;
  // The first moment at or after t the task is in the state.
  std::optional<Time> state_from(std::string_view task, std::string_view state, Time t) const;
  // The first change of the pin at or after t.
  std::optional<Time> pin_change_from(std::string_view pin, Time t) const;
  // The task's time on the processor from a to b (b: now or earlier).
  Time running_between(std::string_view task, Time a, Time b) const;
  // The state the task is in now, "" for a task not seen yet.
  std::string state(std::string_view task) const;
  // The tasks seen, for a message.
  std::string names() const;

 private:
  struct Change {
    Time t;
    std::string state;
  };
  std::map<std::string, std::vector<Change>, std::less<>> tasks_;  // every state of every task, in order
  std::set<std::string> pins_;
  std::map<std::string, std::vector<Time>, std::less<>> pin_changes_;
  void set(std::string_view task, Time t, std::string_view state);
};

}  // namespace sim::runner
