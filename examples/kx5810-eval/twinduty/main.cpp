// twinduty: the two halves of timer 0 drive PWM on PL4 (about 50 kHz) and
// PL5 (about 25 kHz); a task steps both duty cycles every 200 ms.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"
#include "timer_task.h"

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  vHWTimerTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
