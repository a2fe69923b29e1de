// blinkrepeat: a periodic software timer blinks the four LEDs at 1 Hz.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"
#include "timer_task.h"

// Result of the timer's start request; the scheduler starts only on pdPASS.
BaseType_t g_xTimer1Started;

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  vSWTimerTask();
  if (g_xTimer1Started == pdPASS) vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
