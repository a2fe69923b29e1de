// singlefire: a one-shot hardware timer interrupt 500 ms after start wakes a
// task that prints the tick count once.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"
#include "timer_task.h"

int main(void) {
  prvSetupHardware<setup::Variant::NoBoardPins>();
  vHWTimerTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
