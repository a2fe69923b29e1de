// Tasks and scheduling: the ready set, the delay list, the tick, the switch
// and the blocking primitives the other modules build on.
//
// Ready set: one ring per priority (pxReadyTasksLists) and a bitmap of the
// non-empty ones (uxTopReadyPriority). The head of a ring is the task that
// runs next at that priority; time slicing moves the head on by one.
// Delay list: tasks ordered by due tick, each holding its distance to the
// one before, so the tick touches only the first entry.
#include <string.h>

#include "kernel/heap.h"
#include "kernel/task.h"
#include "kx_internal.h"

using kx::Link;

extern "C" {
kx_task *volatile pxCurrentTCB = nullptr;
}

namespace {

kx::Link *pxReadyTasksLists[configMAX_PRIORITIES];
volatile uint32_t uxTopReadyPriority;
kx::Link xDelayedTaskList;  // sentinel; lazily made circular
// From reset, not only from the start: a timer started in main counts from it.
volatile TickType_t xTickCount = configINITIAL_TICK_COUNT;
uint16_t uxTaskCount;
volatile bool xSchedulerRunning;
volatile bool xYieldPending;  // a wake from an interrupt that passed no woken flag

static_assert(configMAX_PRIORITIES <= 32, "one bitmap word");

[[gnu::always_inline]] inline void ready_ring_insert(kx_task *t) {
  const unsigned p = t->uxPriority;
  Link *l = &t->xStateLink.link;
  Link *head = pxReadyTasksLists[p];
  if (head == nullptr) {
    l->next = l->prev = l;
    pxReadyTasksLists[p] = l;
    uxTopReadyPriority = uxTopReadyPriority | (1u << p);
  } else {
    kx::insert_before(head, l);  // at the back of the ring
  }
}

[[gnu::always_inline]] inline void ready_ring_remove(kx_task *t) {
  const unsigned p = t->uxPriority;
  Link *l = &t->xStateLink.link;
  if (l->next == l) {
    pxReadyTasksLists[p] = nullptr;
    uxTopReadyPriority = uxTopReadyPriority & ~(1u << p);
    l->next = nullptr;
  } else {
    if (pxReadyTasksLists[p] == l) pxReadyTasksLists[p] = l->next;
    kx::unlink(l);
  }
}

inline bool is_ready(kx_task *t) {
  // A linked state link is in the ready ring or in the delay list; only
  // priority inheritance asks which, so a walk of one ring is cheap enough.
  Link *head = pxReadyTasksLists[t->uxPriority];
  if (head == nullptr || !kx::linked(t->xStateLink.link)) return false;
  Link *l = head;
  do {
    if (l == &t->xStateLink.link) return true;
    l = l->next;
  } while (l != head);
  return false;
}

void lists_init_once() {
  if (xDelayedTaskList.next == nullptr) kx::list_init(xDelayedTaskList);
}

[[gnu::always_inline]] inline void unblock(kx_task *t) {
  if (kx::linked(t->xStateLink.link)) kx::delta_remove(xDelayedTaskList, &t->xStateLink);
  if (kx::linked(t->xEventLink)) kx::unlink(&t->xEventLink);
  ready_ring_insert(t);
}

[[gnu::always_inline]] inline bool outranks_current(const kx_task *t) { return t->uxPriority > pxCurrentTCB->uxPriority; }

[[noreturn]] void prvIdleTask(void *) {
  for (;;) {
    vApplicationIdleHook();
    kx_port_idle_wait();
  }
}

}  // namespace

namespace kx {

bool scheduler_running() { return xSchedulerRunning; }

void init_event_list(Link &l) { list_init(l); }

TickType_t wait_remaining(Wait &w) {
  if (w.total == portMAX_DELAY) return portMAX_DELAY;
  const TickType_t now = xTickCount;
  if (!w.started) {
    w.started = true;
    w.start = now;
    return w.total;
  }
  const TickType_t elapsed = now - w.start;
  return elapsed >= w.total ? 0 : w.total - elapsed;
}

void ready_insert(kx_task *t) { ready_ring_insert(t); }

void woke_from_isr(BaseType_t *pxHigherPriorityTaskWoken) {
  if (pxHigherPriorityTaskWoken != nullptr)
    *pxHigherPriorityTaskWoken = pdTRUE;
  else
    xYieldPending = true;
}

void block_current(Link *event_list, TickType_t ticks) {
  kx_task *t = pxCurrentTCB;
  ready_ring_remove(t);
  if (event_list != nullptr) {
    // Most urgent first; first come first served among equals.
    Link *pos = event_list->next;
    while (pos != event_list && task_of_event(pos)->uxPriority >= t->uxPriority) pos = pos->next;
    insert_before(pos, &t->xEventLink);
  }
  if (ticks != portMAX_DELAY) delta_insert(xDelayedTaskList, &t->xStateLink, ticks);
  kx_port_yield();
}

bool wake_first(Link &event_list) {
  if (list_empty(event_list)) return false;
  kx_task *t = task_of_event(event_list.next);
  unblock(t);
  return outranks_current(t);
}

bool wake_task(kx_task *t) {
  unblock(t);
  return outranks_current(t);
}

void inherit_priority(kx_task *holder) {
  kx_task *me = pxCurrentTCB;
  if (holder == nullptr || holder->uxPriority >= me->uxPriority) return;
  if (is_ready(holder)) {
    ready_ring_remove(holder);
    holder->uxPriority = me->uxPriority;
    ready_ring_insert(holder);
  } else {
    holder->uxPriority = me->uxPriority;
  }
}

bool disinherit_priority(kx_task *holder) {
  if (holder->uxMutexesHeld != 0 || holder->uxPriority == holder->uxBasePriority) return false;
  // The holder is the running task, so it is in its ready ring.
  ready_ring_remove(holder);
  holder->uxPriority = holder->uxBasePriority;
  ready_ring_insert(holder);
  return true;
}

void disinherit_after_timeout(kx_task *holder, Link &waiters) {
  if (holder == nullptr || holder->uxMutexesHeld != 1) return;
  uint8_t need = holder->uxBasePriority;
  if (!list_empty(waiters)) {
    const uint8_t top = task_of_event(waiters.next)->uxPriority;
    if (top > need) need = top;
  }
  if (need == holder->uxPriority) return;
  if (is_ready(holder)) {
    ready_ring_remove(holder);
    holder->uxPriority = need;
    ready_ring_insert(holder);
  } else {
    holder->uxPriority = need;
  }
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
  StackType_t *top = reinterpret_cast<StackType_t *>(reinterpret_cast<uintptr_t>(low + usStackDepth) &
                                                     ~static_cast<uintptr_t>(7));
  t->pxTopOfStack = kx_port_init_stack(top, low, pxTaskCode, pvParameters);

  bool preempt = false;
  kx_port_enter_critical();
  lists_init_once();
  t->uxTCBNumber = ++uxTaskCount;
  ready_ring_insert(t);
  if (xSchedulerRunning) {
    preempt = outranks_current(t);
  } else if (pxCurrentTCB == nullptr || pxCurrentTCB->uxPriority <= t->uxPriority) {
    pxCurrentTCB = t;
  }
  if (preempt) kx_port_yield();
  kx_port_exit_critical();

  if (pxCreatedTask != nullptr) *pxCreatedTask = t;
  return pdPASS;
}

void vTaskStartScheduler(void) {
  if (xTaskCreate(prvIdleTask, configIDLE_TASK_NAME, configMINIMAL_STACK_SIZE, nullptr, tskIDLE_PRIORITY,
                  nullptr) != pdPASS)
    return;
#if configUSE_TIMERS
  if (!kx::timer_queue_init() || !kx::timer_task_create()) return;
#endif
  (void)kx_port_mask_from_isr();
  // The most urgent task runs first; it heads its ring.
  pxCurrentTCB = kx::task_of_state(pxReadyTasksLists[kx_port_top_priority(uxTopReadyPriority)]);
  xTickCount = configINITIAL_TICK_COUNT;
  xSchedulerRunning = true;
  kx_port_start_scheduler();
}

void vTaskDelay(TickType_t xTicksToDelay) {
  // Before the scheduler runs there is no task to put to sleep.
  if (xTicksToDelay == 0 || !xSchedulerRunning) return;
  kx_port_enter_critical();
  kx::block_current(nullptr, xTicksToDelay);
  kx_port_exit_critical();
}

BaseType_t xTaskDelayUntil(TickType_t *pxPreviousWakeTime, TickType_t xTimeIncrement) {
  BaseType_t delayed = pdFALSE;
  kx_port_enter_critical();
  const TickType_t now = xTickCount;
  const TickType_t wake = *pxPreviousWakeTime + xTimeIncrement;
  // Block only if the wake tick is still ahead, counting ticks from the
  // previous wake so that a wrap of the counter is harmless.
  if (xSchedulerRunning && now - *pxPreviousWakeTime < xTimeIncrement) {
    kx::block_current(nullptr, wake - now);
    delayed = pdTRUE;
  }
  *pxPreviousWakeTime = wake;
  kx_port_exit_critical();
  return delayed;
}

TickType_t xTaskGetTickCount(void) { return xTickCount; }
TickType_t xTaskGetTickCountFromISR(void) { return xTickCount; }

TaskHandle_t xTaskGetCurrentTaskHandle(void) { return pxCurrentTCB; }

UBaseType_t uxTaskPriorityGet(TaskHandle_t xTask) {
  kx_port_enter_critical();
  const UBaseType_t p = (xTask != nullptr ? xTask : pxCurrentTCB)->uxPriority;
  kx_port_exit_critical();
  return p;
}

char *pcTaskGetName(TaskHandle_t xTask) { return (xTask != nullptr ? xTask : pxCurrentTCB)->pcTaskName; }

UBaseType_t uxTaskGetNumberOfTasks(void) { return uxTaskCount; }

// Under the mask, from the tick handler.
BaseType_t kx_tick_increment(void) {
  if (!xSchedulerRunning) return pdFALSE;
  xTickCount = xTickCount + 1;
  bool sw = false;
  const uint8_t cur = pxCurrentTCB->uxPriority;
  Link *l = xDelayedTaskList.next;
  if (l != &xDelayedTaskList) {
    --kx::as_delta(l)->delta;
    while (l != &xDelayedTaskList && kx::as_delta(l)->delta == 0) {
      Link *next = l->next;
      kx_task *t = kx::task_of_state(l);
      kx::unlink(l);
      if (kx::linked(t->xEventLink)) kx::unlink(&t->xEventLink);
      // A notification wait that ran out: a give from now on only counts.
      if (t->ucNotifyState == kx::kNotifyWaiting) t->ucNotifyState = kx::kNotifyIdle;
      ready_ring_insert(t);
      if (t->uxPriority >= cur) sw = true;
      l = next;
    }
  }
  // Time slicing: the next task of the running priority gets the processor.
  Link *head = pxReadyTasksLists[cur];
  if (head != nullptr && head->next != head) {
    pxReadyTasksLists[cur] = head->next;
    sw = true;
  }
  if (xYieldPending) {
    xYieldPending = false;
    sw = true;
  }
  return sw ? pdTRUE : pdFALSE;
}

// Under the mask, from the switch handler: checks the guard of the task
// being switched out, then picks the head of the most urgent ready ring.
// A task switched out while still ready (preempted, or yielding) gives its
// turn to the next task of its priority, as at the end of a slice; else a
// task that never blocks would keep its peers from running whenever a more
// urgent task takes the processor at every tick.
void vTaskSwitchContext(void) {
  kx_task *t = pxCurrentTCB;
  const StackType_t *g = kx::stack_low(t);
  if (((g[0] ^ kx::kStackFill) | (g[1] ^ kx::kStackFill) | (g[2] ^ kx::kStackFill) | (g[3] ^ kx::kStackFill)) != 0)
    vApplicationStackOverflowHook(t, t->pcTaskName);
  Link *&head = pxReadyTasksLists[t->uxPriority];
  if (head == &t->xStateLink.link) head = head->next;
  pxCurrentTCB = kx::task_of_state(pxReadyTasksLists[kx_port_top_priority(uxTopReadyPriority)]);
}

// Notifications: one counting value per task.
uint32_t ulTaskGenericNotifyTake(UBaseType_t uxIndexToWaitOn, BaseType_t xClearCountOnExit,
                                 TickType_t xTicksToWait) {
  (void)uxIndexToWaitOn;
  kx_port_enter_critical();
  kx_task *t = pxCurrentTCB;
  if (t == nullptr) {  // main, before any task exists
    kx_port_exit_critical();
    return 0;
  }
  if (t->ulNotifiedValue == 0 && xTicksToWait != 0 && xSchedulerRunning) {
    t->ucNotifyState = kx::kNotifyWaiting;
    kx::block_current(nullptr, xTicksToWait);
    kx_port_exit_critical();  // the switch happens here
    kx_port_enter_critical();
  }
  const uint32_t v = t->ulNotifiedValue;
  if (v != 0) t->ulNotifiedValue = xClearCountOnExit != pdFALSE ? 0 : v - 1;
  t->ucNotifyState = kx::kNotifyIdle;
  kx_port_exit_critical();
  return v;
}

void vTaskGenericNotifyGiveFromISR(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify,
                                   BaseType_t *pxHigherPriorityTaskWoken) {
  (void)uxIndexToNotify;
  kx_port_check_isr("vTaskGenericNotifyGiveFromISR");
  const uint32_t m = kx_port_mask_from_isr();
  const uint8_t was = xTaskToNotify->ucNotifyState;
  xTaskToNotify->ucNotifyState = kx::kNotifyReceived;
  xTaskToNotify->ulNotifiedValue = xTaskToNotify->ulNotifiedValue + 1;
  if (was == kx::kNotifyWaiting) {
    unblock(xTaskToNotify);
    if (outranks_current(xTaskToNotify)) {
      if (pxHigherPriorityTaskWoken != nullptr)
        *pxHigherPriorityTaskWoken = pdTRUE;
      else
        xYieldPending = true;
    }
  }
  kx_port_unmask_from_isr(m);
}

BaseType_t xTaskGenericNotifyGive(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify) {
  (void)uxIndexToNotify;
  kx_port_enter_critical();
  const uint8_t was = xTaskToNotify->ucNotifyState;
  xTaskToNotify->ucNotifyState = kx::kNotifyReceived;
  xTaskToNotify->ulNotifiedValue = xTaskToNotify->ulNotifiedValue + 1;
  if (was == kx::kNotifyWaiting && kx::wake_task(xTaskToNotify)) kx_port_yield();
  kx_port_exit_critical();
  return pdPASS;
}

}  // extern "C"
