// A give or a notification from an interrupt wakes a more urgent task as
// soon as the handler returns, not before; the woken flag says whether the
// woken task outranks the interrupted one.
#include "harness.h"
#include "kernel/kernel.h"

namespace {

SemaphoreHandle_t g_sem, g_low_sem;
TaskHandle_t g_notified;
volatile uint32_t g_sem_runs, g_notify_runs, g_low_runs;
volatile BaseType_t g_woken;
volatile uint32_t g_runs_seen_in_isr;
volatile unsigned g_mode;  // what the soft interrupt does: 0 give g_sem, 1 notify, 2 give g_low_sem

void raise() {
  kxt::irq_pend(kxt::kSoftIrqA);
  __asm volatile("dsb\n\tisb" ::: "memory");
}

void prvSemWaiter(void *) {
  for (;;) {
    kxt::check(xSemaphoreTake(g_sem, portMAX_DELAY) == pdPASS, "take");
    g_sem_runs = g_sem_runs + 1;
  }
}

void prvNotifyWaiter(void *) {
  for (;;) {
    const uint32_t n = ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
    kxt::check(n == 1, "one notification, one count");
    g_notify_runs = g_notify_runs + 1;
  }
}

void prvLowWaiter(void *) {
  for (;;) {
    kxt::check(xSemaphoreTake(g_low_sem, portMAX_DELAY) == pdPASS, "take");
    g_low_runs = g_low_runs + 1;
  }
}

void prvTest(void *) {
  vTaskDelay(2);  // every waiter blocks first
  for (uint32_t i = 1; i <= 100; ++i) {
    g_mode = 0;
    g_woken = -1;
    raise();
    // The next instruction after the handler: the waiter has run already.
    kxt::check(g_sem_runs == i, "the semaphore waiter did not run as the handler returned");
    kxt::check(g_runs_seen_in_isr == i - 1, "the waiter ran inside the handler");
    kxt::check(g_woken == pdTRUE, "woken flag after a give that woke a more urgent task");

    g_mode = 1;
    g_woken = -1;
    raise();
    kxt::check(g_notify_runs == i, "the notified task did not run as the handler returned");
    kxt::check(g_runs_seen_in_isr == i - 1, "the notified task ran inside the handler");
    kxt::check(g_woken == pdTRUE, "woken flag after a notification that woke a more urgent task");
  }
  // A waiter below the interrupted task: flag 0, and it waits its turn.
  g_mode = 2;
  g_woken = -1;
  raise();
  kxt::check(g_woken == pdFALSE, "woken flag set for a task below the interrupted one");
  kxt::check(g_low_runs == 0, "a less urgent task preempted");
  vTaskDelay(1);  // let the low waiter run
  kxt::check(g_low_runs == 1, "the less urgent task never ran");
  kxt::pass();
}

}  // namespace

extern "C" void Irq24_Handler(void) {
  BaseType_t woken = pdFALSE;
  switch (g_mode) {
    case 0:
      kxt::check(xSemaphoreGiveFromISR(g_sem, &woken) == pdPASS, "give from interrupt");
      g_runs_seen_in_isr = g_sem_runs;
      break;
    case 1:
      vTaskNotifyGiveFromISR(g_notified, &woken);
      g_runs_seen_in_isr = g_notify_runs;
      break;
    default: kxt::check(xSemaphoreGiveFromISR(g_low_sem, &woken) == pdPASS, "give from interrupt"); break;
  }
  g_woken = woken;
  portYIELD_FROM_ISR(woken);
}

int main(void) {
  kxt::start(2500000);
  kxt::irq_enable(kxt::kSoftIrqA, 0xC0);
  g_sem = xSemaphoreCreateBinary();
  g_low_sem = xSemaphoreCreateBinary();
  kxt::check(g_sem != nullptr && g_low_sem != nullptr, "create");
  kxt::check(xSemaphoreTake(g_sem, 0) == pdFAIL, "a new binary semaphore is empty");
  kxt::check(xTaskCreate(prvSemWaiter, "sem", 256, nullptr, 3, nullptr) == pdPASS, "create");
  kxt::check(xTaskCreate(prvNotifyWaiter, "notify", 256, nullptr, 3, &g_notified) == pdPASS, "create");
  kxt::check(xTaskCreate(prvLowWaiter, "low", 256, nullptr, 1, nullptr) == pdPASS, "create");
  kxt::check(xTaskCreate(prvTest, "test", 256, nullptr, 2, nullptr) == pdPASS, "create");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
