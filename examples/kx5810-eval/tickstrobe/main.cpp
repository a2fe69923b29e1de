// tickstrobe: a periodic hardware timer interrupt blinks LED bit 1 through
// a task notification, five changes a second.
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
