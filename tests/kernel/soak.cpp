// The kernel soak (see soak.h).
//
// Who does what (task priorities; the timer service runs at 3):
//   9 ctrl    delay-until at random periods, woken exactly on time; checks the
//             invariants that span tasks; stops the run and checks the totals
//   8 delay   delays and delay-untils of 1 to 4 ticks, woken on time
//   7 semA    takes semaphore A, which source A gives
//   7 notA    takes the notifications that sources A and C give
//   6 cons2   receives 16-byte items of queue 2 from prod3 and source B
//   5 mutH    } take mutex 1 or 2, sometimes sleeping while they hold it; a
//   2 mutM    } holder's priority must be the highest of its own and of every
//   1 mutL    } task waiting for it, and its own again once it gives
//   4 busy    floating-point bursts between the mutex users' priorities
//   2 prod1   numbered items into queue 1; notifications to notB
//   2 cons1   receives queue 1 from prod1, prod3 and sources A and B: every
//             producer's numbers arrive in order, none lost, none twice
//   2 ptrP    buffers from the free pool, filled, passed by pointer to ptrC
//   1 prod3   numbered items into queues 1 and 2
//   1 ptrC    checks each buffer and gives it back to the pool
//   1 notB    takes notifications one at a time or all at once
//   1 semBC   takes semaphores B and C, which sources B and C give
//   1 churn   allocates and frees heap blocks, creates and deletes timers,
//             times one-shot timers; the free bytes come back to their level
// Interrupts: A (periodic) gives semaphore A, notifies notA, sends numbered
// items and moves pool buffers, and raises C; N (periodic, above the
// kernel's ceiling) does floating-point work and raises B, so that B lands
// the moment a critical section ends; B gives semaphore B, notifies notB and
// sends into both queues; C gives semaphore C and notifies notA. Five
// auto-reload timers of 2 to 11 ticks check each of their expiries.
//
// The run stops in two steps: first every task that gives or sends stops
// (end markers tell the consumers how many items each producer sent), then
// every taker drains what is left; the totals must then match exactly.
#include "kx_internal.h"  // the control block layout: where each stack's guard is
#include "tests/kernel/soak_state.h"

namespace soak {

namespace {

// ---- the controller ---------------------------------------------------------------------------

constexpr TickType_t kProgressWindow = 1000;
constexpr TickType_t kStopTimeout = 2000;

bool worker(unsigned t) {
  switch (t) {
    case kDelay:
    case kMutH:
    case kBusy:
    case kMutM:
    case kProd1:
    case kPtrP:
    case kMutL:
    case kProd3:
    case kChurn: return true;
    default: return false;
  }
}

// Between two tasks' calls, the holder of a mutex never runs above the
// highest priority of itself and the tasks waiting for it, nor below its own.
void check_mutex_holders() {
  for (unsigned m = 0; m < 2; ++m) {
    taskENTER_CRITICAL();
    const unsigned h = index_of(xSemaphoreGetMutexHolder(g_mutex[m]));
    const bool ok = h == kTasks || (uxTaskPriorityGet(g_task[h]) <= needed_priority(h, m) &&
                                    uxTaskPriorityGet(g_task[h]) >= g_base[h]);
    taskEXIT_CRITICAL();
    check(ok, "a mutex holder runs above its waiters' priority or below its own");
  }
}

void wait_parked(bool (*which)(unsigned), const char *what) {
  const TickType_t t0 = xTaskGetTickCount();
  for (;;) {
    bool all = true;
    for (unsigned t = 1; t < kTasks; ++t) all &= !which(t) || g_parked[t];
    if (all) return;
    if (xTaskGetTickCount() - t0 > kStopTimeout) {
      platform::print_text("soak: still running:");
      for (unsigned t = 1; t < kTasks; ++t) {
        if (which(t) && !g_parked[t]) {
          platform::print_text(" ");
          platform::print_text(pcTaskGetName(g_task[t]));
        }
      }
      platform::print_text("\n");
      failed(what);
    }
    vTaskDelay(1);
  }
}

void check_stacks() {
  uint32_t least = ~0u;
  for (unsigned t = 0; t < kTasks; ++t) {
    const StackType_t *low = kx::stack_low(g_task[t]);
    for (unsigned w = 0; w < kx::kGuardWords; ++w) check(low[w] == kx::kStackFill, "a stack guard was touched");
    uint32_t unused = 0;
    while (low[unused] == kx::kStackFill) ++unused;
    if (unused < least) least = unused;
  }
  platform::print("stack_words_never_used_min", least);
}

// Starts the sources at this run's drawn periods; the first tick.
TickType_t begin_run(Rng &r) {
  g_heap_level = xPortGetFreeHeapSize();
  g_heap_min = g_heap_level;
  platform::tick_started();
  g_rng_a = stream(100);
  g_rng_noise = stream(101);
  g_rng_b = stream(102);
  g_period_a = kPeriodAMin + r.below(kPeriodASpan);
  g_period_noise = kPeriodNoiseMin + r.below(kPeriodNoiseSpan);
  platform::print("period_a_cycles", g_period_a);
  platform::print("period_noise_cycles", g_period_noise);
  const TickType_t t0 = xTaskGetTickCount();
  platform::print("first_tick", t0);
  platform::start_sources(g_period_a, g_period_noise);
  return t0;
}

// The run itself: woken at drawn periods, the controller checks what spans
// tasks, and that every task made a kernel call in each window.
void watch(Rng &r, TickType_t t0) {
  uint32_t seen[kTasks] = {};
  TickType_t next_progress = t0 + kProgressWindow;
  TickType_t last = t0;
  while (xTaskGetTickCount() - t0 < g_settings.ticks) {
    const TickType_t period = 1 + r.below(4);
    check(xTaskDelayUntil(&last, period) == pdTRUE, "the most urgent task's delay-until did not block");
    check(xTaskGetTickCount() == last, "the most urgent task did not wake on its tick");
    g_ops[kCtrl] = g_ops[kCtrl] + 1;
    check_mutex_holders();
    check_takes(g_takes_a, gives_a(), "semaphore A taken more often than given");
    check(g_notified_a <= notify_a() && g_notified_b <= notify_b(), "more notifications taken than given");
    if (static_cast<int32_t>(xTaskGetTickCount() - next_progress) >= 0) {
      for (unsigned t = 1; t < kTasks; ++t) {
        if (g_ops[t] == seen[t]) {
          char what[64];
          char *p = what;
          append(p, what + sizeof what, pcTaskGetName(g_task[t]));
          append(p, what + sizeof what, " made no kernel call in a window of ");
          append(p, what + sizeof what, kProgressWindow);
          append(p, what + sizeof what, " ticks");
          failed(what);
        }
        seen[t] = g_ops[t];
      }
      next_progress += kProgressWindow;
    }
  }
}

// Everyone who gives or sends stops; then the takers drain what is left.
// The tick of the stop.
TickType_t stop_and_drain() {
  platform::stop_sources();
  const TickType_t t_stop = xTaskGetTickCount();
  g_phase = kStopGiving;
  wait_parked(worker, "the tasks that give and send did not stop");
  const uint32_t end_a = kEndMark | q1_item(kQ1IsrA, g_q1_sent[kQ1IsrA]);
  const uint32_t end_b = kEndMark | q1_item(kQ1IsrB, g_q1_sent[kQ1IsrB]);
  check(xQueueSend(g_q1, &end_a, portMAX_DELAY) == pdPASS && xQueueSend(g_q1, &end_b, portMAX_DELAY) == pdPASS,
        "end marker");
  const Item2 end2 = q2_item(kEndMark | kQ2IsrB, g_q2_sent[kQ2IsrB], xTaskGetTickCount());
  check(xQueueSend(g_q2, &end2, portMAX_DELAY) == pdPASS, "end marker");
  if (Buffer *b = g_isr_buffer) {
    b->state = kInFree;
    check(xQueueSend(g_pool, &b, 0) == pdPASS, "the pool had no room for its own buffer");
    g_isr_buffer = nullptr;
  }

  // The takers drain what is left; a give each wakes those in an endless wait.
  g_phase = kDrain;
  if (xSemaphoreGive(g_sem_a) == pdPASS) g_ctrl_gives_a = g_ctrl_gives_a + 1;
  if (xSemaphoreGive(g_sem_b) == pdPASS) g_ctrl_gives_b = g_ctrl_gives_b + 1;
  if (xSemaphoreGive(g_sem_c) == pdPASS) g_ctrl_gives_c = g_ctrl_gives_c + 1;
  g_notify_a_by_ctrl = g_notify_a_by_ctrl + 1;
  xTaskNotifyGive(g_task[kNotA]);
  g_notify_b_by_ctrl = g_notify_b_by_ctrl + 1;
  xTaskNotifyGive(g_task[kNotB]);
  wait_parked([](unsigned t) { return !worker(t); }, "the takers did not drain and stop");
  return t_stop;
}

// Every give taken, every item received, every buffer back, the timers and
// the heap where they should be.
void check_totals(TickType_t t_stop) {
  check(g_takes_a == gives_a(), "a give of semaphore A was never taken");
  check(g_takes_b == gives_b(), "a give of semaphore B was never taken");
  check(g_takes_c == gives_c(), "a give of semaphore C was never taken");
  check(g_notified_a == notify_a(), "a notification of notA was lost");
  check(g_notified_b == notify_b(), "a notification of notB was lost");
  check(uxQueueMessagesWaiting(g_q1) == 0 && uxQueueMessagesWaiting(g_q2) == 0, "items left in a queue");
  check(g_q1_received == g_q1_sent[0] + g_q1_sent[1] + g_q1_sent[2] + g_q1_sent[3], "queue 1 lost items");
  check(g_q2_received == g_q2_sent[0] + g_q2_sent[1], "queue 2 lost items");
  check(uxQueueMessagesWaiting(g_filled) == 0 && g_ptr_received == g_ptr_sent[0] + g_ptr_sent[1],
        "buffers sent were not received");
  check(uxQueueMessagesWaiting(g_pool) == kBuffers, "the pool did not get every buffer back");
  Buffer *back[kBuffers];
  for (Buffer *&b : back) check(xQueueReceive(g_pool, &b, 0) == pdPASS, "pool");
  for (unsigned i = 0; i < kBuffers; ++i) {
    check(back[i]->state == kInFree, "a buffer in the pool was not given back");
    for (unsigned j = 0; j < i; ++j) check(back[i] != back[j], "a buffer was in the pool twice");
  }
  for (Buffer *b : back) xQueueSend(g_pool, &b, 0);
  for (AutoTimer &a : g_auto) check(xTimerStop(a.handle, portMAX_DELAY) == pdPASS, "a timer stop was refused");
  vTaskDelay(kTimerSlack + 1);
  for (AutoTimer &a : g_auto)
    check(a.fired + 1 + kTimerSlack >= (t_stop - a.start) / a.period, "an auto-reload timer stopped firing");
  check(xPortGetFreeHeapSize() == g_heap_level, "the heap's free bytes did not come back to their level");
  check_stacks();
}

void print_totals(TickType_t t0) {
  uint32_t ops = 0;
  for (uint32_t n : g_ops) ops += n;
  uint32_t isr_ops = 0;
  for (uint32_t n : g_isr_ops) isr_ops += n;
  uint32_t timer_fires = 0;
  for (const AutoTimer &a : g_auto) timer_fires += a.fired;
  platform::print("ticks", xTaskGetTickCount() - t0);
  platform::print("kernel_calls", ops + isr_ops);
  platform::print("kernel_calls_from_tasks", ops);
  platform::print("kernel_calls_from_interrupts", isr_ops);
  platform::print("queue1_items", g_q1_received);
  platform::print("queue2_items", g_q2_received);
  platform::print("queue_sends_refused_in_interrupts", g_q1_refused + g_q2_refused);
  platform::print("buffers_passed", g_ptr_received);
  platform::print("semaphore_gives", gives_a() + gives_b() + gives_c());
  platform::print("notifications", notify_a() + notify_b());
  platform::print("mutex_takes_low", g_mutex_takes);
  platform::print("mutex_sleeps_holding_low", g_mutex_sleeps);
  platform::print("mutex_timeouts_low", g_mutex_timeouts);
  platform::print("timer_expiries", timer_fires);
  platform::print("timer_late_ticks_max", g_timer_late_max);
  platform::print("one_shots", g_oneshots);
  platform::print("one_shots_stopped", g_oneshot_stops);
  platform::print("churn_timer_expiries", g_churn_timer_fires);
  platform::print("heap_blocks", g_heap_blocks);
  platform::print("heap_cycles", g_heap_cycles);
  platform::print("heap_free_min", static_cast<uint32_t>(g_heap_min));
  platform::print("noise_interrupts", g_noise_count);
}

void prvCtrl(void *) {
  Rng r = stream(kCtrl);
  const TickType_t t0 = begin_run(r);
  watch(r, t0);
  check_totals(stop_and_drain());
  print_totals(t0);
  platform::pass();
}

struct TaskSpec {
  const char *name;
  UBaseType_t priority;
  TaskFunction_t code;
};

}  // namespace

void run(const Settings &settings) {
  g_settings = settings;
  platform::print("seed", settings.seed);
  platform::print("ticks_asked", settings.ticks);

  const TaskSpec tasks[kTasks] = {
      {"ctrl", 9, prvCtrl},   {"delay", 8, prvDelay},    {"semA", 7, prvSemA}, {"notA", 7, prvNotA},
      {"cons2", 6, prvCons2}, {"mutH", 5, prvMutexUser}, {"busy", 4, prvBusy}, {"mutM", 2, prvMutexUser},
      {"prod1", 2, prvProd1}, {"cons1", 2, prvCons1},    {"ptrP", 2, prvPtrP}, {"mutL", 1, prvMutexUser},
      {"prod3", 1, prvProd3}, {"ptrC", 1, prvPtrC},      {"notB", 1, prvNotB}, {"semBC", 1, prvSemBC},
      {"churn", 1, prvChurn},
  };
  g_q1 = xQueueCreate(4, sizeof(uint32_t));
  g_q2 = xQueueCreate(3, sizeof(Item2));
  g_pool = xQueueCreate(kBuffers, sizeof(Buffer *));
  g_filled = xQueueCreate(3, sizeof(Buffer *));
  g_sem_a = xSemaphoreCreateBinary();
  g_sem_b = xSemaphoreCreateBinary();
  g_sem_c = xSemaphoreCreateBinary();
  g_mutex[0] = xSemaphoreCreateMutex();
  g_mutex[1] = xSemaphoreCreateMutex();
  check(g_q1 && g_q2 && g_pool && g_filled && g_sem_a && g_sem_b && g_sem_c && g_mutex[0] && g_mutex[1],
        "could not create the queues");
  for (Buffer *&b : g_buffers) {
    b = static_cast<Buffer *>(pvPortMalloc(sizeof(Buffer)));
    check(b != nullptr, "could not allocate the buffers");
    b->state = kInFree;
    check(xQueueSend(g_pool, &b, 0) == pdPASS, "pool");
  }
  for (unsigned i = 0; i < 5; ++i) {
    g_auto[i].handle =
        xTimerCreate("auto", g_auto[i].period, pdTRUE, reinterpret_cast<void *>(uintptr_t{i}), auto_callback);
    check(g_auto[i].handle != nullptr, "could not create the timers");
    g_auto[i].start = xTaskGetTickCount();
    check(xTimerStart(g_auto[i].handle, 0) == pdPASS, "timer start");
  }
  g_oneshot = xTimerCreate("oneshot", 1, pdFALSE, nullptr, oneshot_callback);
  check(g_oneshot != nullptr, "could not create the timers");
  for (unsigned t = 0; t < kTasks; ++t) {
    g_base[t] = tasks[t].priority;
    check(xTaskCreate(tasks[t].code, tasks[t].name, 256, reinterpret_cast<void *>(uintptr_t{t}), tasks[t].priority,
                      &g_task[t]) == pdPASS,
          "could not create the tasks");
  }
  vTaskStartScheduler();
  failed("the scheduler did not start");
}

}  // namespace soak
