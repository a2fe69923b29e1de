// Tasks and scheduling: the ready set, the delay list, the tick, the switch
// and the blocking primitives the other modules build on.
//
// Ready set: one ring per priority (pxReadyTasksLists) and a bitmap of the
// non-empty ones (uxTopReadyPriority). The head of a ring is the task that
// runs next at that priority; the ring turns by one when its running task
// is preempted while still ready, by the tick (time slicing) or by a more
// urgent task, so the switch only has to take the head of the top ring.
// Delay list: tasks ordered by due tick, each holding its distance to the
// one before, so the tick touches only the first entry.
#include <string.h>

#include "kernel/heap.h"
#include "kernel/task.h"
#include "kx_internal.h"

using kx::Link;

extern "C" {
kx::Scheduler kx_sched{};
}

namespace {

kx::Scheduler &S = kx_sched;

inline bool is_ready(kx_task *t) {
  // A linked state link is in the ready ring or in the delay list; only
  // priority inheritance asks which, so a walk of one ring is cheap enough.
  Link *head = S.pxReadyTasksLists[t->uxPriority];
  if (head == nullptr || !kx::linked(t->xStateLink.link)) return false;
  Link *l = head;
  do {
    if (l == kx::state_link(t)) return true;
    l = l->next;
  } while (l != head);
  return false;
}

// A task that is ready or waits changes priority; a ready one moves to the
// back of its new ring.
void set_priority(kx_task *t, uint8_t priority) {
  if (is_ready(t)) {
    kx::ready_remove(t);
    t->uxPriority = priority;
    kx::ready_insert(t);
  } else {
    t->uxPriority = priority;
  }
}

void lists_init_once() {
  if (S.xDelayedTaskList.next == nullptr) kx::list_init(S.xDelayedTaskList);
}

// The head of the most urgent non-empty ring.
[[gnu::always_inline]] inline kx_task *top_ready() {
  return kx::task_of_state(S.pxReadyTasksLists[kx_port_top_priority(S.uxTopReadyPriority)]);
}

[[noreturn]] void prvIdleTask(void *) {
  for (;;) {
    vApplicationIdleHook();
    kx_port_idle_wait();
  }
}

}  // namespace

namespace kx {

void init_event_list(Link &l) { list_init(l); }

TickType_t wait_elapsed(Wait &w) {
  const TickType_t now = S.xTickCount;
  if (!w.started) {
    w.started = true;
    w.start = now;
    return w.total;
  }
  const TickType_t elapsed = now - w.start;
  return elapsed >= w.total ? 0 : w.total - elapsed;
}

void block_current(Link *event_list, Waiter *w, TickType_t ticks) {
  kx_task *t = S.pxCurrentTCB;
  ready_remove(t);
  if (w != nullptr) {
    // Most urgent first; first come first served among equals.
    Link *pos = event_list->next;
    while (pos != event_list && waiter_of(pos)->task->uxPriority >= t->uxPriority) pos = pos->next;
    insert_before(pos, &w->link);
    w->task = t;
    t->pxWaiter = w;
  }
  if (ticks != portMAX_DELAY) delta_insert(S.xDelayedTaskList, &t->xStateLink, ticks);
  kx_port_request_switch();
}

void unblock(kx_task *t) {
  leave_waits(t);
  ready_insert(t);
}

bool wake_first_waiter(Link &event_list) {
  kx_task *t = waiter_of(event_list.next)->task;
  unblock(t);
  return outranks_current(t);
}

void inherit_priority(kx_task *holder) {
  kx_task *me = S.pxCurrentTCB;
  if (holder == nullptr || holder->uxPriority >= me->uxPriority) return;
  set_priority(holder, me->uxPriority);
}

bool disinherit_priority(kx_task *holder) {
  if (holder->uxMutexesHeld != 0 || holder->uxPriority == holder->uxBasePriority) return false;
  set_priority(holder, holder->uxBasePriority);  // the running task: ready, so to the back of its base ring
  return true;
}

void disinherit_after_timeout(kx_task *holder, Link &waiters) {
  if (holder == nullptr || holder->uxMutexesHeld != 1) return;
  uint8_t need = holder->uxBasePriority;
  if (!list_empty(waiters)) {
    const uint8_t top = waiter_of(waiters.next)->task->uxPriority;
    if (top > need) need = top;
  }
  if (need != holder->uxPriority) set_priority(holder, need);
}

}  // namespace kx

extern "C" {

BaseType_t xTaskCreate(TaskFunction_t pxTaskCode, const char *pcName, uint16_t usStackDepth, void *pvParameters,
                       UBaseType_t uxPriority, TaskHandle_t *pxCreatedTask) {
  const size_t stack_bytes = static_cast<size_t>(usStackDepth) * sizeof(StackType_t);
  // One block: control block, then the stack growing down towards it.
  void *mem = pvPortMalloc(sizeof(kx_task) + stack_bytes);
  if (mem == nullptr) return errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY;

  kx_task *t = static_cast<kx_task *>(mem);
  memset(t, 0, sizeof(kx_task));
  StackType_t *low = kx::stack_low(t);
  memset(low, 0xA5, stack_bytes);
  if (uxPriority >= configMAX_PRIORITIES) uxPriority = configMAX_PRIORITIES - 1;
  t->uxPriority = t->uxBasePriority = static_cast<uint8_t>(uxPriority);
  if (pcName != nullptr) {
    for (unsigned i = 0; i < configMAX_TASK_NAME_LEN - 1 && pcName[i] != '\0'; ++i) t->pcTaskName[i] = pcName[i];
  }
  StackType_t *top =
      reinterpret_cast<StackType_t *>(reinterpret_cast<uintptr_t>(low + usStackDepth) & ~static_cast<uintptr_t>(7));
  t->pxTopOfStack = kx_port_init_stack(top, low, pxTaskCode, pvParameters);

  kx_port_enter_kernel();
  lists_init_once();
  t->uxTCBNumber = ++S.uxTaskCount;
  kx::ready_insert(t);
  if (S.xSchedulerRunning) {
    if (kx::outranks_current(t)) kx::preempt_current();
  } else if (S.pxCurrentTCB == nullptr || S.pxCurrentTCB->uxPriority <= t->uxPriority) {
    S.pxCurrentTCB = t;
  }
  kx_port_exit_kernel();

  if (pxCreatedTask != nullptr) *pxCreatedTask = t;
  return pdPASS;
}

void vTaskStartScheduler(void) {
  if (xTaskCreate(prvIdleTask, configIDLE_TASK_NAME, configMINIMAL_STACK_SIZE, nullptr, tskIDLE_PRIORITY, nullptr) !=
      pdPASS)
    return;
#if configUSE_TIMERS
  if (!kx::timer_queue_init() || !kx::timer_task_create()) return;
#endif
  (void)kx_port_mask_from_isr();
  // The most urgent task runs first; it heads its ring.
  S.pxCurrentTCB = top_ready();
  S.xTickCount = configINITIAL_TICK_COUNT;
  S.xSchedulerRunning = true;
  kx_port_start_scheduler();
}

void vTaskDelay(TickType_t xTicksToDelay) {
  // Before the scheduler runs there is no task to put to sleep.
  if (xTicksToDelay == 0 || !S.xSchedulerRunning) return;
  kx_port_enter_kernel();
  kx::block_current(nullptr, nullptr, xTicksToDelay);
  kx_port_exit_kernel();
}

BaseType_t xTaskDelayUntil(TickType_t *pxPreviousWakeTime, TickType_t xTimeIncrement) {
  BaseType_t delayed = pdFALSE;
  kx_port_enter_kernel();
  const TickType_t now = S.xTickCount;
  const TickType_t wake = *pxPreviousWakeTime + xTimeIncrement;
  // Block only if the wake tick is still ahead, counting ticks from the
  // previous wake so that a wrap of the counter is harmless.
  if (S.xSchedulerRunning && now - *pxPreviousWakeTime < xTimeIncrement) {
    kx::block_current(nullptr, nullptr, wake - now);
    delayed = pdTRUE;
  }
  *pxPreviousWakeTime = wake;
  kx_port_exit_kernel();
  return delayed;
}

TickType_t xTaskGetTickCount(void) { return S.xTickCount; }
TickType_t xTaskGetTickCountFromISR(void) { return S.xTickCount; }

TaskHandle_t xTaskGetCurrentTaskHandle(void) { return S.pxCurrentTCB; }

UBaseType_t uxTaskPriorityGet(TaskHandle_t xTask) {
  kx_port_enter_kernel();
  const UBaseType_t p = (xTask != nullptr ? xTask : S.pxCurrentTCB)->uxPriority;
  kx_port_exit_kernel();
  return p;
}

char *pcTaskGetName(TaskHandle_t xTask) { return (xTask != nullptr ? xTask : S.pxCurrentTCB)->pcTaskName; }

UBaseType_t uxTaskGetNumberOfTasks(void) { return S.uxTaskCount; }

void kx_yield(void) {
  kx_port_enter_kernel();
  kx::preempt_current();
  kx_port_exit_kernel();
}

void kx_yield_from_isr(void) {
  // No mask needed for the turn of the ring: in a handler only more urgent
  // handlers can interleave, and they only add tasks at the back of rings or
  // make this same turn, which happens once whichever comes first.
  if (kx_task *t = S.pxCurrentTCB) {  // 0 only in main before any task exists
    Link *&head = S.pxReadyTasksLists[t->uxPriority];
    if (head == kx::state_link(t)) head = head->next;
  }
  kx_port_yield();
}

// Under the mask, from the tick handler.
BaseType_t kx_tick_increment(void) {
  if (!S.xSchedulerRunning) return pdFALSE;
  S.xTickCount = S.xTickCount + 1;
  bool sw = false;
  const uint8_t cur = S.pxCurrentTCB->uxPriority;
  Link *l = S.xDelayedTaskList.next;
  if (l != &S.xDelayedTaskList) {
    --kx::as_delta(l)->delta;
    while (l != &S.xDelayedTaskList && kx::as_delta(l)->delta == 0) {
      Link *next = l->next;
      kx_task *t = kx::task_of_state(l);
      // A notification wait that ran out: a give from now on only counts.
      if (t->ucNotifyState == kx::kNotifyWaiting) t->ucNotifyState = kx::kNotifyIdle;
      kx::unblock(t);  // its delta is 0: the entry after it keeps its own
      if (t->uxPriority >= cur) sw = true;
      l = next;
    }
  }
  // Time slicing: the next task of the running priority gets the processor.
  Link *head = S.pxReadyTasksLists[cur];
  if (head != nullptr && head->next != head) {
    S.pxReadyTasksLists[cur] = head->next;
    sw = true;
  }
  if (S.xYieldPending) {
    S.xYieldPending = false;
    sw = true;
  }
  return sw ? pdTRUE : pdFALSE;
}

// Under the mask, from a switch handler written in C: checks the guard of
// the task being switched out, then picks the head of the most urgent ready
// ring. (The Cortex-M4F port does the same in its handler.)
void vTaskSwitchContext(void) {
  kx_task *t = S.pxCurrentTCB;
  const StackType_t *g = kx::stack_low(t);
  if (((g[0] ^ kx::kStackFill) | (g[1] ^ kx::kStackFill) | (g[2] ^ kx::kStackFill) | (g[3] ^ kx::kStackFill)) != 0)
    vApplicationStackOverflowHook(t, t->pcTaskName);
  S.pxCurrentTCB = top_ready();
}

// Notifications: one counting value per task.
uint32_t ulTaskGenericNotifyTake(UBaseType_t uxIndexToWaitOn, BaseType_t xClearCountOnExit, TickType_t xTicksToWait) {
  (void)uxIndexToWaitOn;
  kx_port_enter_kernel();
  kx_task *t = S.pxCurrentTCB;
  if (t == nullptr) {  // main, before any task exists
    kx_port_exit_kernel();
    return 0;
  }
  if (t->ulNotifiedValue == 0 && xTicksToWait != 0 && S.xSchedulerRunning) {
    t->ucNotifyState = kx::kNotifyWaiting;
    kx::block_current(nullptr, nullptr, xTicksToWait);
    kx_port_exit_kernel();  // the switch happens here
    // Woken by a give (the waker set kNotifyReceived) or by the time-out
    // (kNotifyIdle): no give waits for this task any more, so only the count
    // needs care, and it is taken as it stands now, gives since the wake
    // included.
    t->ucNotifyState = kx::kNotifyIdle;
    return kx_port_take_count(&t->ulNotifiedValue, xClearCountOnExit != pdFALSE);
  }
  const uint32_t v = t->ulNotifiedValue;
  if (v != 0) t->ulNotifiedValue = xClearCountOnExit != pdFALSE ? 0 : v - 1;
  t->ucNotifyState = kx::kNotifyIdle;
  kx_port_exit_kernel();
  return v;
}

namespace {

// A give of t's notification. True if t was woken and outranks the running
// task.
[[gnu::always_inline]] inline bool notify_give(kx_task *t) {
  const uint8_t was = t->ucNotifyState;
  t->ucNotifyState = kx::kNotifyReceived;
  t->ulNotifiedValue = t->ulNotifiedValue + 1;
  if (was != kx::kNotifyWaiting) return false;
  if (kx::runs_next(t)) {
    kx::unblock_to_run_next(t);
    return true;  // it outranks every ready task, the running one too
  }
  kx::unblock(t);
  return kx::outranks_current(t);
}

}  // namespace

void vTaskGenericNotifyGiveFromISR(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify,
                                   BaseType_t *pxHigherPriorityTaskWoken) {
  (void)uxIndexToNotify;
  kx_port_check_isr("vTaskGenericNotifyGiveFromISR");
  const uint32_t m = kx_port_mask_from_isr();
  if (notify_give(xTaskToNotify)) kx::woke_from_isr(pxHigherPriorityTaskWoken);
  kx_port_unmask_from_isr(m);
}

BaseType_t xTaskGenericNotifyGive(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify) {
  (void)uxIndexToNotify;
  kx_port_enter_kernel();
  if (notify_give(xTaskToNotify)) kx::preempt_current();
  kx_port_exit_kernel();
  return pdPASS;
}

}  // extern "C"
