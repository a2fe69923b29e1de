// The end-of-run table of the kernel view: per task its share of the
// processor, its switches in, the longest it was ready without running;
// per interrupt its count, longest handler and worst latency from pending
// to entry (where the core tells when it became pending); per object its
// operations, highest fill and longest block; and the response from each
// input edge (a button pressed) to the next output change (min, median,
// max). Tasks, interrupts and objects in the order first met. Each task's
// stack use, where the core measures it, is told at the end.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/kernel_view/kernel_events.h"

namespace sim::kview {

class KernelStats : public KernelSink {
 public:
  // stack_heading: what the stack column measures on this core.
  explicit KernelStats(std::string stack_heading = "stack used") : stack_heading_(std::move(stack_heading)) {}
  void event(const KernelEvent &e) override;
  void end(Time t) override;
  // From the board: a button pressed, an output pin changed.
  void input_edge(Time t);
  void output_change(Time t);
  // A task's stack at the end of the run: its size and the bytes used.
  void stack(std::string_view task, std::uint32_t bytes, std::uint32_t used, bool overflowed);
  // The table, once the run has ended.
  std::string table() const;

  struct Task {
    std::string name;
    Time running = 0;
    unsigned switches = 0;
    Time longest_ready = 0;
    Time ready_since = kNever;
    std::uint32_t stack_bytes = 0;  // 0: not measured
    std::uint32_t stack_used = 0;
    bool stack_overflowed = false;
  };
  struct Interrupt {
    std::string name;
    unsigned count = 0;
    Time longest = 0;
    Time worst_latency = kNever;  // never told
    Time entered = 0;
  };
  struct Object {
    std::string name, kind;
    unsigned operations = 0;
    std::int64_t highest = 0;
    Time longest_block = 0;
  };
  const std::vector<Task> &tasks() const { return tasks_; }
  const std::vector<Interrupt> &interrupts() const { return interrupts_; }
  const std::vector<Object> &objects() const { return objects_; }
  const std::vector<Time> &responses() const { return responses_; }

 private:
  Task &task(unsigned id, std::string_view name);
  Task *task_named(std::string_view name);
  Object &object(const KernelEvent &e);
  static constexpr std::size_t kNone = ~std::size_t{0};

  std::string stack_heading_;
  std::vector<Task> tasks_;
  std::map<unsigned, std::size_t> task_index_;
  std::vector<Interrupt> interrupts_;
  std::vector<std::size_t> interrupt_index_;  // by exception number; kNone: not met
  std::vector<Object> objects_;
  std::map<std::pair<int, unsigned>, std::size_t> object_index_;
  // The calls on objects not yet returned (a few: one a task or handler).
  std::vector<std::pair<std::uint32_t, Time>> call_start_;
  unsigned running_ = 0;
  Time running_since_ = 0;
  Time end_ = 0;
  Time input_at_ = kNever;  // an input edge waiting for its output change
  std::vector<Time> responses_;
};

}  // namespace sim::kview
