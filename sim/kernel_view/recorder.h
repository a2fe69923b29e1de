// The recorder: takes a core's probes, reads the kernel's structures
// through the memory view and hands the derived events to the sinks.
//
// What it derives, and from what:
//   - the running task, after every return to thread mode (the kernel's
//     running-task pointer); a change is a switch, whose reason is the
//     switched-out task's state: still ready (preempted by a more urgent
//     task, a time slice after a tick, else yielded), or inside a delay or
//     a call that blocks;
//   - the tick count, after every exception return;
//   - a call's outcome: blocked if its task was switched out inside it,
//     then woke or timed out by its result;
//   - the tasks a give, send, receive or notification woke: the first
//     waiter of the list it serves, read at the call's entry, no longer
//     waiting at its return;
//   - fill levels, counts and mutex holders after each call on an object,
//     and priority changes of the known tasks (inheritance).
// Only the outermost call of each context (a task, or a handler's level)
// makes events. Tasks and objects it has not seen created are named when
// first met: a task by its name. An object is named by the registry, else
// by the static variable that holds its handle (looked for at the probe
// after its creation, when its caller has kept it, or at the first call on
// it), else by its kind and order.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/kernel_view/kernel_events.h"
#include "sim/kernel_view/kernel_layout.h"

namespace sim::kview {

class Recorder : public KernelProbe {
 public:
  // The layout comes from the descriptor the memory view finds; without one
  // the recorder makes no events and ok() says why.
  explicit Recorder(KernelMemory &memory);
  bool ok() const { return layout_.has_value(); }
  const std::string &problem() const { return problem_; }

  void add_sink(KernelSink &s) { sinks_.push_back(&s); }
  void remove_sink(KernelSink &s) { std::erase(sinks_, &s); }
  void end(Time t);

  void call_entered(Time t, KernelCall call, std::span<const std::uint64_t, kMaxCallArgs> args) override;
  void call_returned(Time t, KernelCall call, std::uint64_t result) override;
  void exception_pended(Time t, unsigned number) override;
  void exception_entered(Time t, unsigned number, bool tail_chained) override;
  void exception_returned(Time t, unsigned number) override;

 private:
  struct TaskInfo {
    unsigned id;
    std::string_view name;
    unsigned priority;
    bool announced = false;  // a kTaskCreated told
  };
  struct ObjectInfo {
    unsigned id;
    ObjectKind kind;
    std::string_view name;
    std::int64_t fill = -1;  // last told
    Address holder = 0;
    bool named = false;  // by the registry, or its variable looked for
  };
  struct OpenCall {
    KernelCall call;
    bool nested;  // inside another reported call of its context
    std::uint32_t id = 0;
    Address object = 0;
    bool blocked = false;
    std::array<std::uint64_t, kMaxCallArgs> args{};
    std::vector<Address> may_wake{};  // waiting at the entry
    Address caller = 0;
    unsigned caller_exception = 0;
  };

  std::vector<OpenCall> &open_calls();
  void finish_call(Time t, OpenCall &c, std::uint64_t result);
  void check_switch(Time t);
  void check_tick(Time t);
  void check_priorities(Time t);
  void tell_fill(Time t, Address object);
  void name_caller(KernelEvent &e, const OpenCall &c);
  void settle(Time t, OpenCall &c);
  KernelEvent event(Time t, EventKind kind);
  void emit(const KernelEvent &e);
  void announce(Time t, Address tcb);
  void name_object(Address handle, ObjectInfo &o);
  void tell_created();

  // Reading the kernel.
  std::optional<std::uint64_t> word(Address at, unsigned bytes);
  Address pointer(Address at) { return word(at, layout_->pointer_bytes).value_or(0); }
  std::string string_at(Address at, std::size_t max);
  Address current_task();
  bool waiting_on_queue(Address task);
  bool waiting_for_notification(Address task);
  Address first_waiter(Address list);
  const std::vector<Address> &ready_tasks();
  // Whether a control block's bytes can be read (a corrupted pointer may
  // lead anywhere): the view refuses what is outside the kernel's memory.
  bool known_task(Address tcb);
  TaskInfo &task(Address tcb);
  ObjectInfo *object(Address handle, std::optional<ObjectKind> kind = std::nullopt);
  std::string_view keep(std::string s);
  std::string_view handler(unsigned number);
  std::string_view name_handler(unsigned number);

  KernelMemory &memory_;
  std::string problem_;  // before layout_: reading the layout may write it
  std::optional<KernelLayout> layout_;
  std::vector<KernelSink *> sinks_;

  std::map<Address, TaskInfo> tasks_;
  std::size_t unannounced_ = 0;  // tasks_ not yet told as created
  std::map<Address, ObjectInfo> objects_;
  std::array<unsigned, 7> objects_of_kind_{};
  std::deque<std::string> names_;
  std::vector<std::string_view> handlers_;  // by exception number; "" not yet named

  std::map<Address, std::vector<OpenCall>> thread_calls_;  // by task; 0: main before the scheduler
  std::vector<std::vector<OpenCall>> handler_calls_;       // by nesting level
  std::vector<unsigned> active_;                           // exceptions, outermost first
  std::vector<Time> pended_;                               // by exception number; kNever: not pending
  std::vector<Address> ready_;                             // at the last switch
  std::vector<std::string_view> ready_names_;              // its names, the one switched to left out
  std::optional<KernelEvent> created_;                     // an object made, told at the next probe
  std::uint32_t next_call_ = 0;
  bool started_ = false;
  Address current_ = 0;
  std::optional<std::uint32_t> tick_;
  bool ticked_ = false;    // since the last switch
  bool returned_ = false;  // the last probe was an exception return (for tail-chaining)
  // The events of every tick, made once: zeroing a whole event costs more
  // than the rest of a handler's entry or exit. Only the fields each kind
  // carries change.
  KernelEvent enter_event_ = event(0, EventKind::kExceptionEnter);
  KernelEvent exit_event_ = event(0, EventKind::kExceptionExit);
  KernelEvent tick_event_ = event(0, EventKind::kTick);
};

}  // namespace sim::kview
