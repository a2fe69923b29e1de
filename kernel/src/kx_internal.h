// Internals shared by the kernel's modules: the task control block, the
// scheduler's state and the operations that block and wake tasks.
//
// Everything here runs under the kernel mask (a critical section in task
// context, or a from-interrupt service, the tick or the switch handler).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernel/port_contract.h"
#include "kernel/task.h"
#include "kernel/types.h"
#include "list.h"

namespace kx {
struct Waiter;
}

// One task. The task's stack follows the control block in the same heap
// block: the low end of the stack (and its guard) is right after it.
struct kx_task {
  kx::DeltaLink xStateLink;   // first, so that a ready ring's head is the task: ready ring, delay list, or none
  StackType_t *pxTopOfStack;  // the switch code saves the stack pointer here
  kx::Waiter *pxWaiter;       // its place in a queue's waiting list while it waits on one, else 0
  volatile uint32_t ulNotifiedValue;
  uint8_t uxPriority;      // current, possibly inherited
  uint8_t uxBasePriority;  // as created
  uint8_t uxMutexesHeld;
  volatile uint8_t ucNotifyState;
  uint16_t uxTCBNumber;   // creation order, from 1
  uint16_t uxTaskNumber;  // free for tracing tools
  char pcTaskName[configMAX_TASK_NAME_LEN];
};
static_assert(offsetof(kx_task, xStateLink) == 0, "a ready ring's head is its task");

// A queue; semaphores and mutexes are queues without items. The storage
// follows it in the same heap block.
struct kx_queue {
  kx::Link xTasksWaitingToSend;
  kx::Link xTasksWaitingToReceive;
  uint8_t *pcHead;      // storage, uxLength * uxItemSize bytes after this structure
  uint8_t *pcTail;      // one past the storage
  uint8_t *pcWriteTo;   // next free slot
  uint8_t *pcReadFrom;  // oldest item
  kx_task *pxMutexHolder;
  volatile UBaseType_t uxMessagesWaiting;
  UBaseType_t uxLength;
  UBaseType_t uxItemSize;
  uint8_t ucQueueType;
  uint8_t uxQueueNumber;  // free for tracing tools
};

namespace kx {

// The scheduler's state in one object: the switch handler and the services
// reach all of it from one base address.
struct Scheduler {
  kx_task *volatile pxCurrentTCB;                 // the running task
  volatile uint32_t uxTopReadyPriority;           // bit p: ring p is not empty
  Link *pxReadyTasksLists[configMAX_PRIORITIES];  // head of each ready ring: the next to run at that priority
  Link xDelayedTaskList;                          // sentinel; lazily made circular
  volatile TickType_t xTickCount = configINITIAL_TICK_COUNT;  // from reset: a timer started in main counts from it
  uint16_t uxTaskCount;
  volatile bool xSchedulerRunning;
  volatile bool xYieldPending;  // a wake from an interrupt that passed no woken flag
};
static_assert(configMAX_PRIORITIES <= 32, "one bitmap word");

}  // namespace kx

extern "C" {
extern kx::Scheduler kx_sched;
// Under the mask, from the switch handler of a port that chooses in C.
void vTaskSwitchContext(void);
// The tick, from the tick handler under the mask: true when a switch is due.
BaseType_t kx_tick_increment(void);
}

namespace kx {

enum : uint8_t { kNotifyIdle = 0, kNotifyWaiting = 1, kNotifyReceived = 2 };

constexpr uint32_t kStackFill = 0xA5A5A5A5u;
constexpr unsigned kGuardWords = 4;

// A task's wait on a queue, in the waiting task's own frame: it lives exactly
// as long as the wait.
struct Waiter {
  Link link;  // in the queue's waiting list, most urgent first
  kx_task *task;
  void *buffer;  // a receive: where a send hands its item over
  bool handed;   // a give or send completed the take; the task returns without retrying
};

inline StackType_t *stack_low(kx_task *t) { return reinterpret_cast<StackType_t *>(t + 1); }
inline kx_task *task_of_stack(StackType_t *low) { return reinterpret_cast<kx_task *>(low) - 1; }
inline Link *state_link(kx_task *t) { return &t->xStateLink.link; }
inline kx_task *task_of_state(Link *l) { return reinterpret_cast<kx_task *>(l); }
inline Waiter *waiter_of(Link *l) { return reinterpret_cast<Waiter *>(l); }
inline kx_task *current() { return kx_sched.pxCurrentTCB; }
inline bool scheduler_running() { return kx_sched.xSchedulerRunning; }

// A wait measured from the first time it had to block.
struct Wait {
  TickType_t total;
  TickType_t start;
  bool started;
};
inline Wait wait_for(TickType_t ticks) { return Wait{ticks, 0, false}; }
// Ticks still to block, 0 when the wait has run out. Under the mask.
TickType_t wait_elapsed(Wait &w);
inline TickType_t wait_remaining(Wait &w) { return w.total == portMAX_DELAY ? portMAX_DELAY : wait_elapsed(w); }

[[gnu::always_inline]] inline void ready_insert(kx_task *t) {
  const unsigned p = t->uxPriority;
  Link *l = state_link(t);
  Link *head = kx_sched.pxReadyTasksLists[p];
  if (head == nullptr) {
    l->next = l->prev = l;
    kx_sched.pxReadyTasksLists[p] = l;
    kx_sched.uxTopReadyPriority = kx_sched.uxTopReadyPriority | (1u << p);
  } else {
    insert_before(head, l);  // at the back of the ring
  }
}

[[gnu::always_inline]] inline void ready_remove(kx_task *t) {
  const unsigned p = t->uxPriority;
  Link *l = state_link(t);
  Link *next = l->next;
  if (next == l) {
    kx_sched.pxReadyTasksLists[p] = nullptr;
    kx_sched.uxTopReadyPriority = kx_sched.uxTopReadyPriority & ~(1u << p);
    l->next = nullptr;
  } else {
    if (kx_sched.pxReadyTasksLists[p] == l) kx_sched.pxReadyTasksLists[p] = next;
    unlink(l);
  }
}

[[gnu::always_inline]] inline bool outranks_current(const kx_task *t) {
  return t->uxPriority > kx_sched.pxCurrentTCB->uxPriority;
}

// True if t, not yet ready, outranks every ready task: it is the next to run
// once the mask drops.
[[gnu::always_inline]] inline bool runs_next(const kx_task *t) {
  return (kx_sched.uxTopReadyPriority >> t->uxPriority) == 0;
}

// Off the delay list and off the queue's waiting list.
[[gnu::always_inline]] inline void leave_waits(kx_task *t) {
  if (linked(t->xStateLink.link)) delta_remove(kx_sched.xDelayedTaskList, &t->xStateLink);
  if (Waiter *w = t->pxWaiter) {
    unlink(&w->link);
    t->pxWaiter = nullptr;
  }
}

// A waiting task becomes ready.
void unblock(kx_task *t);

// A waiting task for which runs_next() holds becomes ready. Its ring is
// empty: no ready task has its priority.
[[gnu::always_inline]] inline void unblock_to_run_next(kx_task *t) {
  leave_waits(t);
  const unsigned p = t->uxPriority;
  Link *l = state_link(t);
  l->next = l->prev = l;
  kx_sched.pxReadyTasksLists[p] = l;
  kx_sched.uxTopReadyPriority = kx_sched.uxTopReadyPriority | (1u << p);
}

// The running task gives up the processor but stays ready: it goes behind
// the other tasks of its priority, as at the end of a slice. The switch
// itself does not turn the ring, so every place where a ready task gives way
// does it here (the tick turns it on its own). A task that is no longer the
// head of its ring (moved back when it dropped an inherited priority) keeps
// its place.
[[gnu::always_inline]] inline void preempt_current() {
  kx_task *t = kx_sched.pxCurrentTCB;
  Link *&head = kx_sched.pxReadyTasksLists[t->uxPriority];
  if (head == state_link(t)) head = head->next;
  kx_port_request_switch();
}

// The running task leaves the ready set and waits on `event_list` in `w`
// (if any) for at most `ticks` (portMAX_DELAY: without limit); a switch is
// requested.
void block_current(Link *event_list, Waiter *w, TickType_t ticks);
// Wakes the most urgent task of a waiting list. True if it outranks the
// running task.
bool wake_first_waiter(Link &event_list);
inline bool wake_first(Link &event_list) { return !list_empty(event_list) && wake_first_waiter(event_list); }
// From an interrupt, after a wake that outranks the running task: sets the
// caller's woken flag, or without one makes the next tick switch.
inline void woke_from_isr(BaseType_t *pxHigherPriorityTaskWoken) {
  if (pxHigherPriorityTaskWoken != nullptr)
    *pxHigherPriorityTaskWoken = pdTRUE;
  else
    kx_sched.xYieldPending = true;
}

// Priority inheritance of the mutexes.
void inherit_priority(kx_task *holder);
// After a give: true if the running task dropped back and must yield.
bool disinherit_priority(kx_task *holder);
// After a waiter timed out: the holder keeps only what the remaining waiters need.
void disinherit_after_timeout(kx_task *holder, Link &waiters);

void init_event_list(Link &l);

// A receive whose wait was measured from an earlier start (the timer service
// computes its wait from the tick it last looked at).
BaseType_t queue_receive(kx_queue *q, void *buffer, Wait &w);

}  // namespace kx

#if configUSE_TIMERS
namespace kx {
// Creates the command queue of the timer service (once); false if the heap is short.
bool timer_queue_init();
// Creates the timer service task.
bool timer_task_create();
// The service's command queue (0 before the first timer exists).
QueueHandle_t timer_command_queue();
}  // namespace kx
#endif
