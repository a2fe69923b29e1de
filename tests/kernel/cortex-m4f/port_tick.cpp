// The tick: one tick is configCPU_CLOCK_HZ / 1000 processor clocks (1 ms at
// the configured clock); delays count whole ticks; equal-priority tasks
// share the processor one tick at a time.
//
// On this board the processor clock and the time-stamp counter both run at
// 25 MHz, so a tick must last exactly configSYSTICK_RELOAD + 1 counts.
#include "harness.h"
#include "kernel/kernel.h"

namespace {

constexpr uint32_t kCountsPerTick = configSYSTICK_RELOAD + 1;
constexpr uint32_t kSlices = 40;

volatile unsigned g_last_runner;
volatile uint32_t g_switches;
volatile TickType_t g_switch_tick[kSlices + 8];
volatile bool g_slicing;

void prvBusy(void *arg) {
  const unsigned me = reinterpret_cast<uintptr_t>(arg);
  for (;;) {
    if (g_slicing && g_last_runner != me) {
      g_last_runner = me;
      const uint32_t n = g_switches;
      if (n < kSlices + 8) g_switch_tick[n] = xTaskGetTickCount();
      g_switches = n + 1;
    }
  }
}

void prvTest(void *) {
  // Tick length, measured over 20 ticks from a tick boundary.
  vTaskDelay(1);
  const TickType_t tick0 = xTaskGetTickCount();
  const uint32_t t0 = kxt::now();
  vTaskDelay(20);
  const uint32_t t1 = kxt::now();
  kxt::check(xTaskGetTickCount() - tick0 == 20, "vTaskDelay(20) did not block 20 ticks");
  const uint32_t per_tick = (t1 - t0 + 10) / 20;
  kxt::line("port_tick.clocks_per_tick", per_tick, "clocks");
  kxt::check(t1 - t0 + 40 >= 20 * kCountsPerTick && t1 - t0 <= 20 * kCountsPerTick + 40,
             "a tick is not configCPU_CLOCK_HZ / 1000 processor clocks");

  // A delay started in the middle of a tick ends at a tick boundary.
  vTaskDelay(1);
  const uint32_t mid0 = kxt::now();
  while (kxt::now() - mid0 < kCountsPerTick / 2) {
  }
  const TickType_t tick1 = xTaskGetTickCount();
  const uint32_t call = kxt::now();
  vTaskDelay(5);
  const uint32_t woke = kxt::now();
  kxt::check(xTaskGetTickCount() - tick1 == 5, "vTaskDelay(5) from mid-tick");
  // Blocked for 5 ticks less the half tick already gone.
  const uint32_t blocked = woke - call;
  kxt::check(blocked + 100 > 4 * kCountsPerTick + kCountsPerTick / 2 &&
                 blocked < 4 * kCountsPerTick + kCountsPerTick / 2 + 100,
             "vTaskDelay(5) from mid-tick should block 4.5 ticks");

  // Delay-until keeps a fixed period, and does not block once behind.
  TickType_t last = xTaskGetTickCount();
  for (unsigned i = 0; i < 5; ++i) {
    kxt::check(xTaskDelayUntil(&last, 7) == pdTRUE, "xTaskDelayUntil should block");
    kxt::check(xTaskGetTickCount() == last, "xTaskDelayUntil woke off its period");
  }
  const uint32_t spin = kxt::now();
  while (kxt::now() - spin < 3 * kCountsPerTick) {
  }
  const TickType_t before = last;
  kxt::check(xTaskDelayUntil(&last, 2) == pdFALSE, "xTaskDelayUntil blocked although behind");
  kxt::check(last == before + 2, "xTaskDelayUntil must advance the wake time by the period");

  // Time slicing between the two busy tasks.
  g_slicing = true;
  vTaskDelay(kSlices);
  g_slicing = false;
  const uint32_t n = g_switches;
  kxt::line("port_tick.slices", n, "switches");
  kxt::check(n >= kSlices - 2 && n <= kSlices + 2, "equal-priority tasks did not alternate once per tick");
  for (uint32_t i = 1; i < n && i < kSlices; ++i)
    kxt::check(g_switch_tick[i] - g_switch_tick[i - 1] == 1, "a time slice was not one tick");
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(250000000);  // 10 s of virtual time
  kxt::check(xTaskCreate(prvBusy, "busyA", 128, reinterpret_cast<void *>(1), 1, nullptr) == pdPASS, "create");
  kxt::check(xTaskCreate(prvBusy, "busyB", 128, reinterpret_cast<void *>(2), 1, nullptr) == pdPASS, "create");
  kxt::check(xTaskCreate(prvTest, "test", 256, nullptr, 2, nullptr) == pdPASS, "create");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
