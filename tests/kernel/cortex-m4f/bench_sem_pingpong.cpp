// Binary-semaphore ping-pong: the low task gives A and takes B, the high
// task takes A and gives B: two switches per round.
#include "harness.h"
#include "kernel/kernel.h"

namespace {

constexpr uint32_t kRounds = 20000;
SemaphoreHandle_t g_a, g_b;

void prvHigh(void *) {
  for (;;) {
    xSemaphoreTake(g_a, portMAX_DELAY);
    xSemaphoreGive(g_b);
  }
}

void prvLow(void *) {
  // Warm up once, then time.
  xSemaphoreGive(g_a);
  xSemaphoreTake(g_b, portMAX_DELAY);
  const uint32_t t0 = kxt::now();
  for (uint32_t i = 0; i < kRounds; ++i) {
    xSemaphoreGive(g_a);
    xSemaphoreTake(g_b, portMAX_DELAY);
  }
  const uint32_t t1 = kxt::now();
  kxt::line("kernel.sem_pingpong", (t1 - t0) * kxt::kInstructionsPerCount / kRounds, "instructions");
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(250000000);
  g_a = xSemaphoreCreateBinary();
  g_b = xSemaphoreCreateBinary();
  xTaskCreate(prvHigh, "high", 256, nullptr, 2, nullptr);
  xTaskCreate(prvLow, "low", 256, nullptr, 1, nullptr);
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
