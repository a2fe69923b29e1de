// The kernel soak's tasks that contend: the mutex users at three
// priorities, the delays, the floating-point bursts, the timers' callbacks
// and the heap's churn (see soak.cpp).
#include "tests/kernel/soak_state.h"

namespace soak {

namespace {

void churn_callback(TimerHandle_t) { g_churn_timer_fires = g_churn_timer_fires + 1; }

}  // namespace

// ---- mutexes across three priorities --------------------------------------------------

void prvMutexUser(void *arg) {
  const unsigned me = static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg));
  Rng r = stream(me);
  static const TickType_t waits[] = {0, 1, 3, 6, kForever};
  // `kept` lives in a callee-saved floating-point register across the take,
  // which may switch tasks; `f` is read back from memory to compare.
  volatile float f = static_cast<float>(r.below(1000));
  while (g_phase == kRunning) {
    const unsigned m = r.below(2);
    const TickType_t wait = draw(r, waits);
    const float kept = f * 0.75f;
    set_waiting(m, me, true);
    const BaseType_t got = xSemaphoreTake(g_mutex[m], wait);
    set_waiting(m, me, false);
    g_ops[me] = g_ops[me] + 1;
    check(f * 0.75f == kept, "a task's floating-point registers changed across a kernel call");
    if (got != pdPASS) {
      check(wait != kForever, "an endless mutex take returned without the mutex");
      check(uxTaskPriorityGet(nullptr) == g_base[me],
            "a task that gave up waiting for a mutex runs above its priority");
      if (me == kMutL) g_mutex_timeouts = g_mutex_timeouts + 1;
      continue;
    }
    check(g_inside[m] == 0, "two tasks hold one mutex");
    g_inside[m] = me + 1;
    check(xSemaphoreGetMutexHolder(g_mutex[m]) == g_task[me],
          "the mutex names another holder than the task that took it");
    check_holder(me, m, "a mutex holder does not run at its waiters' priority after the take");
    platform::work(r.below(2500));
    check_holder(me, m, "a mutex holder does not run at its waiters' priority while it works");
    if (r.below(4) == 0) {
      // Blocked while holding: a task that comes to wait meanwhile must
      // still raise this holder.
      vTaskDelay(1 + r.below(2));
      g_ops[me] = g_ops[me] + 1;
      if (me == kMutL) g_mutex_sleeps = g_mutex_sleeps + 1;
      check_holder(me, m, "a mutex holder that slept while holding did not inherit its waiters' priority");
    }
    check(g_inside[m] == me + 1, "another task got into a held mutex");
    g_inside[m] = 0;
    check(xSemaphoreGive(g_mutex[m]) == pdPASS, "the holder could not give its mutex back");
    g_ops[me] = g_ops[me] + 1;
    check(uxTaskPriorityGet(nullptr) == g_base[me], "an inherited priority stayed after the mutex went back");
    if (me == kMutL) g_mutex_takes = g_mutex_takes + 1;
    f = f + 1.0f;
    platform::work(r.below(2000));
    if (r.below(3) == 0) {
      vTaskDelay(r.below(3));
      g_ops[me] = g_ops[me] + 1;
    }
  }
  park(me);
}

// ---- delays -----------------------------------------------------------------------------

void prvDelay(void *) {
  Rng r = stream(kDelay);
  while (g_phase == kRunning) {
    const TickType_t d = 1 + r.below(4);
    const TickType_t t0 = xTaskGetTickCount();
    if (r.below(2) == 0) {
      vTaskDelay(d);
      // A tick may pass between reading the count and blocking.
      const TickType_t took = xTaskGetTickCount() - t0;
      check(took >= d && took <= d + 1, "a delay did not end on its tick");
    } else {
      TickType_t last = t0;
      check(xTaskDelayUntil(&last, d) == pdTRUE || xTaskGetTickCount() - t0 >= d,
            "a delay-until on time did not block");
      check(last == t0 + d, "a delay-until did not advance the wake tick by its period");
      const TickType_t late = xTaskGetTickCount() - last;
      check(late <= 1, "a delay-until did not end on its tick");
    }
    g_ops[kDelay] = g_ops[kDelay] + 1;
  }
  park(kDelay);
}

// ---- floating point between the mutex users' priorities ----------------------------------

void prvBusy(void *) {
  Rng r = stream(kBusy);
  while (g_phase == kRunning) {
    const uint32_t n = 200 + r.below(1500);
    float acc = 0.0f;
    uint32_t halves = 0;  // the same sum in integers: exact in a float below 2^24
    for (uint32_t i = 0; i < n; ++i) {
      acc += static_cast<float>(i & 7) * 0.5f;
      halves += i & 7;
    }
    check(acc * 2.0f == static_cast<float>(halves), "a task's floating-point state changed under it");
    platform::work(r.below(15000));
    vTaskDelay(1 + r.below(2));
    g_ops[kBusy] = g_ops[kBusy] + 1;
  }
  park(kBusy);
}

// ---- timers -------------------------------------------------------------------------------

void auto_callback(TimerHandle_t t) {
  AutoTimer &a = g_auto[reinterpret_cast<uintptr_t>(pvTimerGetTimerID(t))];
  const uint32_t k = a.fired + 1;
  check_expiry(a.start + k * a.period, "an auto-reload timer fired before its tick, or more often than its period",
               "an auto-reload timer fired late or missed an expiry");
  a.fired = k;
}

void oneshot_callback(TimerHandle_t) {
  check_expiry(g_oneshot_due, "a one-shot timer fired before its tick", "a one-shot timer fired late");
  xTaskNotifyGive(g_task[kChurn]);
}

// ---- the heap -------------------------------------------------------------------------------

void prvChurn(void *) {
  Rng r = stream(kChurn);
  static const uint16_t sizes[] = {8, 24, 40, 72, 120, 200};
  struct Slot {
    uint8_t *p;
    uint32_t size;
    uint32_t mark;
  } slots[8] = {};
  TimerHandle_t timers[3] = {};
  for (uint32_t round = 0; g_phase == kRunning; ++round) {
    const unsigned i = r.below(8);
    Slot &s = slots[i];
    if (s.p == nullptr) {
      s.size = sizes[r.below(6)];
      s.mark = r.next() | 1;
      s.p = static_cast<uint8_t *>(pvPortMalloc(s.size));
      check(s.p != nullptr, "the heap refused a small block with most of it free");
      for (uint32_t b = 0; b < s.size; ++b) s.p[b] = static_cast<uint8_t>(s.mark + b);
      g_heap_blocks = g_heap_blocks + 1;
    } else {
      for (uint32_t b = 0; b < s.size; ++b)
        check(s.p[b] == static_cast<uint8_t>(s.mark + b), "a heap block changed while its owner held it");
      vPortFree(s.p);
      s.p = nullptr;
    }
    g_ops[kChurn] = g_ops[kChurn] + 1;
    const size_t free_now = xPortGetFreeHeapSize();
    if (free_now < g_heap_min) g_heap_min = free_now;

    switch (r.below(8)) {
      case 0: {  // a timer of its own, created, started, later deleted
        TimerHandle_t &t = timers[r.below(3)];
        if (t == nullptr) {
          t = xTimerCreate("churn", 1 + r.below(6), r.below(2) == 0 ? pdTRUE : pdFALSE, nullptr, churn_callback);
          check(t != nullptr, "the heap refused a timer with most of it free");
          check(xTimerStart(t, portMAX_DELAY) == pdPASS, "a timer start was refused");
        } else {
          // The service outranks this task: the delete is done when the call returns.
          check(xTimerDelete(t, portMAX_DELAY) == pdPASS, "a timer delete was refused");
          t = nullptr;
        }
        g_ops[kChurn] = g_ops[kChurn] + 2;
        break;
      }
      case 1: {  // a one-shot due a period after its start, or stopped before
        const bool stop = r.below(4) == 0;
        // A stop comes a tick or two after the start at most: long enough
        // periods that it is due later.
        const TickType_t period = stop ? 3 + r.below(4) : 1 + r.below(6);
        // The period change starts it from the tick the service applies it at.
        g_oneshot_due = xTaskGetTickCount() + period;
        check(xTimerChangePeriod(g_oneshot, period, portMAX_DELAY) == pdPASS, "a period change was refused");
        if (stop) {
          check(xTimerStop(g_oneshot, portMAX_DELAY) == pdPASS, "a timer stop was refused");
          check(ulTaskNotifyTake(pdTRUE, period + kTimerSlack + 1) == 0, "a stopped one-shot timer fired");
          g_oneshot_stops = g_oneshot_stops + 1;
        } else {
          check(ulTaskNotifyTake(pdTRUE, period + kTimerSlack + 1) == 1, "a one-shot timer did not fire once");
          g_oneshots = g_oneshots + 1;
        }
        g_ops[kChurn] = g_ops[kChurn] + 2;
        break;
      }
      default: break;
    }

    if (round % 64 == 63) {
      for (Slot &x : slots) {
        if (x.p != nullptr) vPortFree(x.p);
        x.p = nullptr;
      }
      for (TimerHandle_t &t : timers) {
        if (t != nullptr) xTimerDelete(t, portMAX_DELAY);
        t = nullptr;
      }
      check(xPortGetFreeHeapSize() == g_heap_level, "the heap's free bytes did not come back to their level");
      g_heap_cycles = g_heap_cycles + 1;
    }
    if (r.below(4) == 0) vTaskDelay(r.below(2));
  }
  for (Slot &x : slots)
    if (x.p != nullptr) vPortFree(x.p);
  for (TimerHandle_t &t : timers)
    if (t != nullptr) xTimerDelete(t, portMAX_DELAY);
  park(kChurn);
}

}  // namespace soak
