// Priority inheritance: a priority-1 holder runs at the priority of the
// priority-3 task waiting for its mutex, so a ready priority-2 task cannot
// hold it up; the holder drops back when it gives, and when the waiter gives
// up waiting.
#include "harness.h"
#include "kernel/kernel.h"

namespace {

SemaphoreHandle_t g_mutex;
TaskHandle_t g_low;
volatile bool g_medium_ran, g_high_got;
volatile unsigned g_order;  // 1 = high got the mutex before medium ran

void prvHigh(void *) {
  vTaskDelay(2);
  kxt::check(xSemaphoreTake(g_mutex, portMAX_DELAY) == pdPASS, "high take");
  g_high_got = true;
  if (!g_medium_ran) g_order = 1;
  kxt::check(xSemaphoreGive(g_mutex) == pdPASS, "high give");
  // Second round: give up after 3 ticks.
  vTaskDelay(10);
  kxt::check(xSemaphoreTake(g_mutex, 3) == pdFAIL, "the take should time out while low holds");
  for (;;) vTaskDelay(portMAX_DELAY);
}

void prvMedium(void *) {
  vTaskDelay(2);
  g_medium_ran = true;
  for (;;) vTaskDelay(portMAX_DELAY);
}

void spin_ticks(TickType_t n) {
  const TickType_t t = xTaskGetTickCount();
  while (xTaskGetTickCount() - t < n) {
  }
}

void prvLow(void *) {
  kxt::check(xSemaphoreTake(g_mutex, 0) == pdPASS, "low take");
  kxt::check(xSemaphoreGetMutexHolder(g_mutex) == g_low, "holder");
  spin_ticks(4);  // high and medium wake at tick 2; high blocks on the mutex
  kxt::check(uxTaskPriorityGet(nullptr) == 3, "the holder did not inherit the waiter's priority");
  kxt::check(!g_medium_ran, "the medium task ran while the holder held for a more urgent task");
  kxt::check(xSemaphoreGive(g_mutex) == pdPASS, "low give");
  // The give hands over at once: high has run, then medium, then us.
  kxt::check(g_high_got && g_order == 1, "the waiter did not get the mutex first");
  kxt::check(g_medium_ran, "medium should have run before the holder came back");
  kxt::check(uxTaskPriorityGet(nullptr) == 1, "the holder did not drop back to its own priority");

  kxt::check(xSemaphoreTake(g_mutex, 0) == pdPASS, "low take again");
  spin_ticks(12);  // high wakes at tick ~14 and waits until ~17
  kxt::check(uxTaskPriorityGet(nullptr) == 3, "the holder did not inherit the second time");
  spin_ticks(5);
  kxt::check(uxTaskPriorityGet(nullptr) == 1, "the holder kept the priority of a waiter that gave up");
  kxt::check(xSemaphoreGive(g_mutex) == pdPASS, "low give again");
  kxt::check(uxTaskPriorityGet(nullptr) == 1, "priority after the last give");
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(250000000);
  g_mutex = xSemaphoreCreateMutex();
  kxt::check(g_mutex != nullptr, "create mutex");
  kxt::check(xTaskCreate(prvLow, "low", 256, nullptr, 1, &g_low) == pdPASS, "create");
  kxt::check(xTaskCreate(prvMedium, "medium", 256, nullptr, 2, nullptr) == pdPASS, "create");
  kxt::check(xTaskCreate(prvHigh, "high", 256, nullptr, 3, nullptr) == pdPASS, "create");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
