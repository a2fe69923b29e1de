// The kernel's story of a run: what each core reports of the kernel it runs
// (the probes), and the events a recorder derives from that and from the
// kernel's own structures, for the writers (the sinks).
//
// A core reports only what it sees without changing the image:
//   - a public kernel function entered, with its arguments, and returned,
//     with its result (on the arm core, at the function's first instruction
//     and at the return to its caller; on the host core, from link-time
//     wrappers of the host kernel's functions);
//   - an exception became pending (where the core knows it), was entered
//     (and whether it tail-chained) and returned.
// Everything else (the running task after each return to thread mode, the
// tick count, the reason of a switch, whether a call blocked, which task a
// give woke, the names, fill levels, counts and mutex holders) the recorder
// reads from the kernel's structures through a KernelMemory, laid out by
// the kernel's debug descriptor. Probes come in the order they happen, all
// from the thread that runs the board; a core that has no recorder makes no
// probe and pays nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sim/core/time.h"

namespace sim::kview {

// An address in the memory of the image: 32 bits on the arm core, a host
// pointer on the host core.
using Address = std::uint64_t;

// The public kernel functions a core reports, with their arguments in the
// order of the C prototype (kernel/include/kernel/*.h). A call made inside
// another reported call of the same context (a timer command sends to the
// service's queue) may be reported or not: the recorder keeps only the
// outermost, so both cores tell the same story.
enum class KernelCall : std::uint8_t {
  kTaskCreate,               // xTaskCreate(code, name, depth, param, priority, handle out)
  kQueueCreate,              // xQueueGenericCreate(length, item size, type) -> handle
  kMutexCreate,              // xQueueCreateMutex(type) -> handle
  kCountingSemaphoreCreate,  // xQueueCreateCountingSemaphore(max, initial) -> handle
  kQueueRegister,            // vQueueAddToRegistry(queue, name)
  kTimerCreate,              // xTimerCreate(name, period, auto reload, id, callback) -> handle
  kStartScheduler,           // vTaskStartScheduler()
  kQueueSend,                // xQueueGenericSend(queue, item, wait, position)
  kQueueSendFromIsr,         // xQueueGenericSendFromISR(queue, item, woken, position)
  kQueueGiveFromIsr,         // xQueueGiveFromISR(queue, woken)
  kQueueReceive,             // xQueueReceive(queue, buffer, wait)
  kQueueReceiveFromIsr,      // xQueueReceiveFromISR(queue, buffer, woken)
  kSemaphoreTake,            // xQueueSemaphoreTake(queue, wait)
  kNotifyGive,               // xTaskGenericNotifyGive(task, index)
  kNotifyGiveFromIsr,        // vTaskGenericNotifyGiveFromISR(task, index, woken)
  kNotifyTake,               // ulTaskGenericNotifyTake(index, clear, wait)
  kDelay,                    // vTaskDelay(ticks)
  kDelayUntil,               // xTaskDelayUntil(previous wake, period)
  kTimerCommand,             // xTimerGenericCommand(timer, command, value, woken, wait)
  kTimerCallback,            // a timer's callback run by the service task (timer)
  kCount
};
constexpr std::size_t kMaxCallArgs = 6;

// The symbol of each call ("xQueueGenericSend"); the callback run is
// "timer callback".
std::string_view call_name(KernelCall c);
// The call returns a handle (an address: a writer shows it by the object's
// name, never as a number, which differs from run to run on the host).
constexpr bool returns_handle(KernelCall c) {
  return c == KernelCall::kQueueCreate || c == KernelCall::kMutexCreate || c == KernelCall::kCountingSemaphoreCreate ||
         c == KernelCall::kTimerCreate;
}

// What a core calls. Times are virtual; one probe object per run.
class KernelProbe {
 public:
  virtual ~KernelProbe() = default;
  // A reported function was entered; args[i] is argument i (unused ones 0),
  // pointers as addresses of the image.
  virtual void call_entered(Time t, KernelCall call, std::span<const std::uint64_t, kMaxCallArgs> args) = 0;
  // The innermost open call of the running context returned `result` (0
  // for a function without one).
  virtual void call_returned(Time t, KernelCall call, std::uint64_t result) = 0;
  // Exception `number` (the vector table index) became pending, when the
  // core knows it: the latency from pending to entry is measured from it.
  virtual void exception_pended(Time, unsigned /*number*/) {}
  // Exception `number` was entered; tail_chained: straight from the return
  // of another, without unstacking.
  virtual void exception_entered(Time t, unsigned number, bool tail_chained) = 0;
  virtual void exception_returned(Time t, unsigned number) = 0;
};

// The image's memory as the recorder reads it: the kernel's structures, at
// addresses the kernel holds.
class KernelMemory {
 public:
  virtual ~KernelMemory() = default;
  // False if some byte of it cannot be read.
  virtual bool read(Address addr, void *out, std::size_t n) = 0;
  // 4 on the arm core, 8 on a 64-bit host.
  virtual unsigned pointer_bytes() const = 0;
  // Where the kernel's debug descriptor (kx_debug_descriptor) is; 0 if the
  // image has none. Its pointer fields are pointer_bytes() wide.
  virtual Address descriptor() = 0;
  // The symbol of the handler in the vector table's entry `number`, or ""
  // (the recorder then says "exception N").
  virtual std::string handler_name(unsigned /*number*/) { return {}; }
  // The name of a static variable of the image that holds `handle` now
  // (the first by name if several do), or "": what a kernel object not in
  // the queue registry is called.
  virtual std::string variable_holding(Address /*handle*/) { return {}; }
};

// ---- the derived events --------------------------------------------------

enum class EventKind : std::uint8_t {
  kTaskCreated,     // task, name, value = priority
  kObjectCreated,   // object, object_kind, name, value = capacity (queue length, semaphore maximum)
  kSwitch,          // from (0 before the first task), task, reason, object (what `from` blocked on), ready
  kExceptionEnter,  // exception, name (handler symbol), nesting (1 = from thread mode), tail_chained,
                    // latency (pending to entry, when known)
  kExceptionExit,   // exception, name, nesting (as at its entry)
  kCall,            // call, id, caller (task, or exception in caller_exception), object, args
  kCallEnd,         // call, id, caller, object, outcome, value = result
  kWake,            // id of the call that woke `task`, object
  kFill,            // object, value = items queued (a semaphore's count); a mutex: task = holder
  kPriority,        // task, value = its priority now (inherited or given back)
  kTick,            // value = tick count
};

enum class ObjectKind : std::uint8_t {
  kQueue,
  kMutex,
  kCountingSemaphore,
  kBinarySemaphore,
  kRecursiveMutex,
  kTimer,
  kTask
};

enum class SwitchReason : std::uint8_t {
  kFirst,      // the first task starts
  kPreempted,  // a more urgent task became ready (a wake from a task or an interrupt)
  kBlocked,    // waits on an object (object) or a notification (no object)
  kDelayed,    // vTaskDelay, xTaskDelayUntil
  kYielded,    // gave way to a task of its own priority outside the tick
  kTimeSlice,  // the tick turned its priority's ring
};

enum class Outcome : std::uint8_t {
  kDone,      // completed at once
  kFailed,    // returned at once without it (full, empty, no wait)
  kWoke,      // blocked, then completed
  kTimedOut,  // blocked, and the wait ran out
};

struct KernelEvent {
  Time t = 0;
  EventKind kind{};
  KernelCall call = KernelCall::kCount;
  SwitchReason reason{};
  Outcome outcome{};
  ObjectKind object_kind{};
  bool tail_chained = false;
  std::uint32_t id = 0;  // of a call; a wake names the call that woke
  Address task = 0;
  Address from = 0;
  Address object = 0;
  Address caller = 0;             // the calling task, 0 in a handler or before the scheduler
  unsigned caller_exception = 0;  // the calling handler's exception, 0 in thread mode
  unsigned exception = 0;
  unsigned nesting = 0;
  Time latency = kNever;
  std::int64_t value = 0;
  std::span<const std::uint64_t> args;
  // Numbers that are the same on every run and both cores (addresses of a
  // host run are not): a task's creation number, an object's creation order
  // among the objects of its kind, from 1; 0 where there is none.
  unsigned task_id = 0, from_id = 0, object_id = 0, caller_id = 0;
  // Names, valid for the run: the task (or object, handler) and the others
  // the event names. "" where there is none.
  std::string_view name, from_name, object_name, caller_name;
  // The ready tasks at a switch, most urgent first; valid during the call.
  std::span<const std::string_view> ready;
};

// The arguments of a call that are values (not addresses), by index: what
// a writer may show of it ("wait" 2 of xQueueGenericSend).
struct ValueArg {
  std::string_view name;
  unsigned index;
};
std::span<const ValueArg> value_args(KernelCall c);

std::string_view kind_name(EventKind k);
std::string_view reason_name(SwitchReason r);
std::string_view outcome_name(Outcome o);
std::string_view object_kind_name(ObjectKind k);

// A writer of the events: Trace Event JSON, CTF, the statistics, the page.
class KernelSink {
 public:
  virtual ~KernelSink() = default;
  virtual void event(const KernelEvent &e) = 0;
  // The run ended at t: the sink completes what it writes.
  virtual void end(Time) {}
};

}  // namespace sim::kview
