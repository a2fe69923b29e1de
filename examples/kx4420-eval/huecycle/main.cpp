// huecycle: three software timers in phase step the RGB LED through its
// eight colours, one every 500 ms.
#include "bsp/kx4420-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"
#include "timer_task.h"

// Results of the three start requests; the scheduler starts only if all are pdPASS.
BaseType_t g_xTimer1Started;
BaseType_t g_xTimer2Started;
BaseType_t g_xTimer3Started;

int main(void) {
  prvSetupHardware();
  vSWTimerTask();
  if (g_xTimer1Started == pdPASS && g_xTimer2Started == pdPASS && g_xTimer3Started == pdPASS) vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
