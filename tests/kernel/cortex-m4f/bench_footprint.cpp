// What the kernel costs in memory: RAM per task beyond its stack (control
// block and heap header), and the kernel's code and statics in this image,
// which calls every service the images use.
#include "harness.h"
#include "kernel/kernel.h"

extern "C" uint8_t __kernel_text_start[], __kernel_text_end[], __kernel_bss_start[], __kernel_bss_end[],
    __kernel_data_start[], __kernel_data_end[];

#define KXT_NAME(what) "kernel." KXT_CONFIG "." what

namespace {

void prvTask(void *) {
  for (;;) vTaskDelay(portMAX_DELAY);
}

#if configUSE_TIMERS
void prvTimerCallback(TimerHandle_t) {}
#endif

void prvReport(void *) {
  const size_t before = xPortGetFreeHeapSize();
  constexpr uint16_t kDepth = 200;
  xTaskCreate(prvTask, "t", kDepth, nullptr, 1, nullptr);
  const size_t per_task = before - xPortGetFreeHeapSize() - kDepth * sizeof(StackType_t);
  kxt::line(KXT_NAME("ram_per_task"), per_task, "bytes");
  kxt::line(KXT_NAME("flash"), static_cast<uint32_t>(__kernel_text_end - __kernel_text_start), "bytes");
  kxt::line(KXT_NAME("bss"), static_cast<uint32_t>(__kernel_bss_end - __kernel_bss_start), "bytes");
  kxt::line(KXT_NAME("data"), static_cast<uint32_t>(__kernel_data_end - __kernel_data_start), "bytes");

  // Reference every service so the figures cover all of them.
  QueueHandle_t q = xQueueCreate(2, 4);
  SemaphoreHandle_t s = xSemaphoreCreateBinary();
  SemaphoreHandle_t m = xSemaphoreCreateMutex();
  uint32_t v = 0;
  BaseType_t w = pdFALSE;
  xQueueSend(q, &v, 0);
  xQueueReceive(q, &v, 0);
  xSemaphoreGiveFromISR(s, &w);
  xSemaphoreTake(s, 0);
  xSemaphoreTake(m, 0);
  xSemaphoreGive(m);
  TickType_t last = xTaskGetTickCount();
  xTaskDelayUntil(&last, 1);
  vTaskNotifyGiveFromISR(xTaskGetCurrentTaskHandle(), &w);
  ulTaskNotifyTake(pdTRUE, 0);
#if configUSE_TIMERS
  TimerHandle_t t = xTimerCreate("tm", 5, pdTRUE, nullptr, prvTimerCallback);
  xTimerStart(t, 0);
#endif
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(250000000);
  xTaskCreate(prvReport, "report", 256, nullptr, 2, nullptr);
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
