// Internals shared by the kernel's modules: the task control block, the
// scheduler's lists and the operations that block and wake tasks.
//
// Everything here runs under the kernel mask (a critical section in task
// context, or a from-interrupt service, the tick or the switch handler).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernel/task.h"
#include "kernel/types.h"
#include "list.h"
#include "kernel/port_contract.h"

// One task. The task's stack follows the control block in the same heap
// block: the low end of the stack (and its guard) is right after it.
struct kx_task {
  StackType_t *pxTopOfStack;    // first: the switch code saves the stack pointer here
  kx::DeltaLink xStateLink;     // ready ring, delay list, or none (blocked without limit)
  kx::Link xEventLink;          // waiting list of a queue, or none
  volatile uint32_t ulNotifiedValue;
  uint8_t uxPriority;           // current, possibly inherited
  uint8_t uxBasePriority;       // as created
  uint8_t uxMutexesHeld;
  volatile uint8_t ucNotifyState;
  uint16_t uxTCBNumber;         // creation order, from 1
  uint16_t uxTaskNumber;        // free for tracing tools
  char pcTaskName[configMAX_TASK_NAME_LEN];
};

namespace kx {

enum : uint8_t { kNotifyIdle = 0, kNotifyWaiting = 1, kNotifyReceived = 2 };

constexpr uint32_t kStackFill = 0xA5A5A5A5u;
constexpr unsigned kGuardWords = 4;

inline StackType_t *stack_low(kx_task *t) { return reinterpret_cast<StackType_t *>(t + 1); }
inline kx_task *task_of_state(Link *l) {
  return reinterpret_cast<kx_task *>(reinterpret_cast<uint8_t *>(l) - offsetof(kx_task, xStateLink));
}
inline kx_task *task_of_event(Link *l) {
  return reinterpret_cast<kx_task *>(reinterpret_cast<uint8_t *>(l) - offsetof(kx_task, xEventLink));
}

// A wait measured from the first time it had to block.
struct Wait {
  TickType_t total;
  TickType_t start;
  bool started;
};
inline Wait wait_for(TickType_t ticks) { return Wait{ticks, 0, false}; }
// Ticks still to block, 0 when the wait has run out. Under the mask.
TickType_t wait_remaining(Wait &w);

bool scheduler_running();

// The running task leaves the ready set and waits on `event_list` (if any)
// for at most `ticks` (portMAX_DELAY: without limit); a switch is requested.
void block_current(Link *event_list, TickType_t ticks);
// Wakes the most urgent task of a waiting list. True if it outranks the
// running task.
bool wake_first(Link &event_list);
// Wakes a task that waits on no list (a notification).
bool wake_task(kx_task *t);
void ready_insert(kx_task *t);
// From an interrupt, after a wake that outranks the running task: sets the
// caller's woken flag, or without one makes the next tick switch.
void woke_from_isr(BaseType_t *pxHigherPriorityTaskWoken);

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

extern "C" {
extern kx_task *volatile pxCurrentTCB;
void vTaskSwitchContext(void);
// The tick, from the tick handler under the mask: true when a switch is due.
BaseType_t kx_tick_increment(void);
}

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
