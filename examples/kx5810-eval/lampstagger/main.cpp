// lampstagger: four software timers in phase count in base 2 on the LEDs.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"
#include "timer_task.h"

// Results of the four start requests; the scheduler starts only if all are pdPASS.
BaseType_t g_xTimer1Started;
BaseType_t g_xTimer2Started;
BaseType_t g_xTimer3Started;
BaseType_t g_xTimer4Started;

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  vSWTimerTask();
  if (g_xTimer1Started == pdPASS && g_xTimer2Started == pdPASS && g_xTimer3Started == pdPASS &&
      g_xTimer4Started == pdPASS)
    vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
