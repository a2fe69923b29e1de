// Binary-semaphore ping-pong: the low task gives A and takes B, the high
// task takes A and gives B: two switches per round. Measured once quiet and
// once with timer interrupts arriving throughout (noise.h).
#include "harness.h"
#include "kernel/kernel.h"
#include "noise.h"

namespace {

constexpr uint32_t kRounds = 20000;
SemaphoreHandle_t g_a, g_b;

void prvHigh(void *) {
  for (;;) {
    xSemaphoreTake(g_a, portMAX_DELAY);
    xSemaphoreGive(g_b);
  }
}

// Instructions per round; `counts` gets the time the rounds took. A lost
// give stops the ping-pong, and the deadline fails the test.
uint32_t measure(uint32_t &counts) {
  const uint32_t t0 = kxt::now();
  for (uint32_t i = 0; i < kRounds; ++i) {
    xSemaphoreGive(g_a);
    xSemaphoreTake(g_b, portMAX_DELAY);
  }
  counts = kxt::now() - t0;
  return counts * kxt::kInstructionsPerCount / kRounds;
}

void prvLow(void *) {
  // Warm up once, then time.
  xSemaphoreGive(g_a);
  xSemaphoreTake(g_b, portMAX_DELAY);
  uint32_t counts;
  kxt::line("kernel.sem_pingpong", measure(counts), "instructions");
  kxt::noise_on();
  const uint32_t with_irq = measure(counts);
  kxt::noise_off();
  kxt::check(uxSemaphoreGetCount(g_a) == 0 && uxSemaphoreGetCount(g_b) == 0, "a give was left over");
  kxt::line("kernel.sem_pingpong.with_irq", with_irq, "instructions");
  kxt::noise_check("kernel.sem_pingpong.with_irq", counts);
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(250000000);
  g_a = xSemaphoreCreateBinary();
  g_b = xSemaphoreCreateBinary();
  xTaskCreate(prvHigh, "high", 256, nullptr, 2, nullptr);
  xTaskCreate(prvLow, "low", 256, nullptr, 1, nullptr);
  kxt::noise_init();
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
