// pressflag: the buttons move the one lit LED up and down through a binary
// semaphore given from their interrupt.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "led_task.h"
#include "seam/cpu.h"

SemaphoreHandle_t xButtonSemaphore;

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  xButtonSemaphore = xQueueGenericCreate(1, 0, 3);  // binary semaphore, empty
  if (xButtonSemaphore != NULL) {
    vLEDTask();
    vTaskStartScheduler();
  }
  for (;;) cpu::stop("main");
}
