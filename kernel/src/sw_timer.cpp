// Software timers. Applications queue commands; the timer service task
// applies them and runs every callback, so callbacks never run in an
// interrupt and the active list is touched by one task only.
//
// Active timers sit in a delta list: each entry holds the ticks after the
// one before it, the first one the ticks after the service's last look at
// the clock. The wrap of the tick counter needs no special case.
#include <string.h>

#include "kernel/heap.h"
#include "kernel/queue.h"
#include "kernel/sw_timer.h"
#include "kx_internal.h"

#if configUSE_TIMERS

struct kx_timer {
  kx::DeltaLink xLink;  // in the active list while running
  TickType_t xTimerPeriodInTicks;
  TimerCallbackFunction_t pxCallbackFunction;
  void *pvTimerID;
  const char *pcTimerName;
  uint8_t ucAutoReload;
};

namespace {

struct Command {
  BaseType_t xCommandID;
  TickType_t xValue;
  kx_timer *pxTimer;
};
static_assert(sizeof(Command) == 12 || sizeof(void *) != 4, "the command queue holds 12-byte entries");

QueueHandle_t xTimerQueue;
TaskHandle_t xTimerTaskHandle;
kx::Link xActiveTimerList;  // touched by the service task only
TickType_t xLastTime;       // the tick at which the first delta starts

// Ticks since xLastTime are taken off the front of the list; expired
// timers fire in due order.
void advance(TickType_t now);

void start(kx_timer *t, TickType_t from, TickType_t now) {
  if (kx::linked(t->xLink.link)) kx::delta_remove(xActiveTimerList, &t->xLink);
  const TickType_t late = now - from;
  if (late >= t->xTimerPeriodInTicks) {
    // Due already (the command waited in the queue for a period or more):
    // fire as if it had run on time.
    TickType_t due = from + t->xTimerPeriodInTicks;
    for (;;) {
      t->pxCallbackFunction(t);
      if (!t->ucAutoReload) return;
      if (kx::linked(t->xLink.link)) return;  // restarted by its own callback
      if (now - due < t->xTimerPeriodInTicks) break;
      due += t->xTimerPeriodInTicks;
    }
    kx::delta_insert(xActiveTimerList, &t->xLink, due + t->xTimerPeriodInTicks - now);
    return;
  }
  kx::delta_insert(xActiveTimerList, &t->xLink, t->xTimerPeriodInTicks - late);
}

void advance(TickType_t now) {
  TickType_t elapsed = now - xLastTime;
  xLastTime = now;
  while (!kx::list_empty(xActiveTimerList)) {
    kx::DeltaLink *first = kx::as_delta(xActiveTimerList.next);
    if (first->delta > elapsed) {
      first->delta -= elapsed;
      return;
    }
    elapsed -= first->delta;
    kx_timer *t = reinterpret_cast<kx_timer *>(first);
    const TickType_t due = now - elapsed;  // when it was due
    // Its delta is used up: the entry after it is already counted from `due`.
    first->delta = 0;
    kx::delta_remove(xActiveTimerList, first);
    if (t->ucAutoReload) start(t, due, now - elapsed);
    t->pxCallbackFunction(t);
  }
}

void apply(const Command &c, TickType_t now) {
  kx_timer *t = c.pxTimer;
  switch (c.xCommandID) {
    case tmrCOMMAND_START_DONT_TRACE:
    case tmrCOMMAND_START:
    case tmrCOMMAND_RESET:
    case tmrCOMMAND_START_FROM_ISR:
    case tmrCOMMAND_RESET_FROM_ISR: start(t, c.xValue, now); break;
    case tmrCOMMAND_STOP:
    case tmrCOMMAND_STOP_FROM_ISR:
      if (kx::linked(t->xLink.link)) kx::delta_remove(xActiveTimerList, &t->xLink);
      break;
    case tmrCOMMAND_CHANGE_PERIOD:
    case tmrCOMMAND_CHANGE_PERIOD_FROM_ISR:
      if (c.xValue == 0) break;
      t->xTimerPeriodInTicks = c.xValue;
      start(t, now, now);  // runs again a new period from now
      break;
    case tmrCOMMAND_DELETE:
      if (kx::linked(t->xLink.link)) kx::delta_remove(xActiveTimerList, &t->xLink);
      vPortFree(t);
      break;
    default: break;
  }
}

[[noreturn]] void prvTimerTask(void *) {
  for (;;) {
    const TickType_t now = xTaskGetTickCount();
    advance(now);
    // Sleep until the first timer is due or a command arrives; the wait is
    // counted from `now`, so a tick that passes meanwhile is not lost.
    kx::Wait w{portMAX_DELAY, now, true};
    if (!kx::list_empty(xActiveTimerList)) w.total = kx::as_delta(xActiveTimerList.next)->delta;
    Command c;
    while (kx::queue_receive(xTimerQueue, &c, w) == pdPASS) {
      const TickType_t t = xTaskGetTickCount();
      advance(t);
      apply(c, t);
      w = kx::Wait{0, t, true};  // drain what else is queued without blocking
    }
  }
}

}  // namespace

namespace kx {

bool timer_queue_init() {
  if (xTimerQueue != nullptr) return true;
  kx_port_enter_kernel();
  if (xActiveTimerList.next == nullptr) list_init(xActiveTimerList);
  kx_port_exit_kernel();
  xTimerQueue = xQueueCreate(configTIMER_QUEUE_LENGTH, sizeof(Command));
  if (xTimerQueue == nullptr) return false;
  vQueueAddToRegistry(xTimerQueue, configTIMER_QUEUE_NAME);
  return true;
}

bool timer_task_create() {
  return xTaskCreate(prvTimerTask, configTIMER_TASK_NAME, configTIMER_TASK_STACK_DEPTH, nullptr,
                     configTIMER_TASK_PRIORITY, &xTimerTaskHandle) == pdPASS;
}

QueueHandle_t timer_command_queue() { return xTimerQueue; }

}  // namespace kx

extern "C" {

TimerHandle_t xTimerCreate(const char *pcTimerName, TickType_t xTimerPeriodInTicks, BaseType_t xAutoReload,
                           void *pvTimerID, TimerCallbackFunction_t pxCallbackFunction) {
  if (xTimerPeriodInTicks == 0 || pxCallbackFunction == nullptr) return nullptr;
  if (!kx::timer_queue_init()) return nullptr;
  kx_timer *t = static_cast<kx_timer *>(pvPortMalloc(sizeof(kx_timer)));
  if (t == nullptr) return nullptr;
  memset(t, 0, sizeof(kx_timer));
  t->xTimerPeriodInTicks = xTimerPeriodInTicks;
  t->pxCallbackFunction = pxCallbackFunction;
  t->pvTimerID = pvTimerID;
  t->pcTimerName = pcTimerName;
  t->ucAutoReload = xAutoReload != pdFALSE ? 1 : 0;
  return t;
}

BaseType_t xTimerGenericCommand(TimerHandle_t xTimer, BaseType_t xCommandID, TickType_t xOptionalValue,
                                BaseType_t *pxHigherPriorityTaskWoken, TickType_t xTicksToWait) {
  if (xTimerQueue == nullptr || xTimer == nullptr) return pdFAIL;
  const Command c{xCommandID, xOptionalValue, xTimer};
  if (xCommandID >= tmrFIRST_FROM_ISR_COMMAND)
    return xQueueGenericSendFromISR(xTimerQueue, &c, pxHigherPriorityTaskWoken, queueSEND_TO_BACK);
  // Before the scheduler runs nobody could make room: do not wait.
  return xQueueGenericSend(xTimerQueue, &c, kx::scheduler_running() ? xTicksToWait : 0, queueSEND_TO_BACK);
}

void *pvTimerGetTimerID(TimerHandle_t xTimer) {
  kx_port_enter_kernel();
  void *id = xTimer->pvTimerID;
  kx_port_exit_kernel();
  return id;
}

void vTimerSetTimerID(TimerHandle_t xTimer, void *pvNewID) {
  kx_port_enter_kernel();
  xTimer->pvTimerID = pvNewID;
  kx_port_exit_kernel();
}

const char *pcTimerGetName(TimerHandle_t xTimer) { return xTimer->pcTimerName; }
TickType_t xTimerGetPeriod(TimerHandle_t xTimer) { return xTimer->xTimerPeriodInTicks; }

BaseType_t xTimerIsTimerActive(TimerHandle_t xTimer) {
  kx_port_enter_kernel();
  const bool active = kx::linked(xTimer->xLink.link);
  kx_port_exit_kernel();
  return active ? pdTRUE : pdFALSE;
}

TaskHandle_t xTimerGetTimerDaemonTaskHandle(void) { return xTimerTaskHandle; }

}  // extern "C"

#endif  // configUSE_TIMERS
