// The software timers' catch-up on the core: an auto-reload timer of
// period 10 whose first callback runs until tick 35 is followed by the
// expiries due meanwhile and then keeps its phase (10, 35, 35, 40, 50);
// one started at tick 100 by a task that keeps the service task off the
// processor until tick 125 fires what was due at once and keeps the phase
// of its start (125, 125, 130, 140, 150).
#include "harness.h"
#include "kernel/kernel.h"

namespace {

constexpr unsigned kRuns = 5;

struct Log {
  volatile TickType_t ticks[kRuns];
  volatile unsigned count;
};
Log g_long, g_late;
TimerHandle_t g_late_timer;

void spin_until(TickType_t tick) {
  while (xTaskGetTickCount() < tick) {
  }
}

// The tick of each run; the timer stops itself after its last.
void note_run(Log &log, TimerHandle_t t) {
  const unsigned n = log.count;
  kxt::check(n < kRuns, "a timer ran after it was stopped");
  log.ticks[n] = xTaskGetTickCount();
  log.count = n + 1;
  if (n + 1 == kRuns) kxt::check(xTimerStop(t, 0) == pdPASS, "stop");
}

void prvLongCallback(TimerHandle_t t) {
  note_run(g_long, t);
  if (g_long.count == 1) spin_until(35);
}

void prvLateCallback(TimerHandle_t t) { note_run(g_late, t); }

void expect(const Log &log, const TickType_t (&want)[kRuns], const char *what) {
  kxt::check(log.count == kRuns, what);
  for (unsigned i = 0; i < kRuns; ++i) kxt::check(log.ticks[i] == want[i], what);
}

// More urgent than the service task.
void prvTest(void *) {
  vTaskDelay(100);
  kxt::check(xTimerStart(g_late_timer, 0) == pdPASS, "start");
  spin_until(125);
  vTaskDelay(60);
  expect(g_long, {10, 35, 35, 40, 50}, "a long callback's timer did not catch up in phase");
  expect(g_late, {125, 125, 130, 140, 150}, "a late start did not catch up in phase");
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(250000000);
  TimerHandle_t t = xTimerCreate("long", 10, pdTRUE, nullptr, prvLongCallback);
  g_late_timer = xTimerCreate("late", 10, pdTRUE, nullptr, prvLateCallback);
  kxt::check(t != nullptr && g_late_timer != nullptr, "create");
  kxt::check(xTimerStart(t, 0) == pdPASS, "start");
  kxt::check(xTaskCreate(prvTest, "test", 256, nullptr, configTIMER_TASK_PRIORITY + 1, nullptr) == pdPASS, "create");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
