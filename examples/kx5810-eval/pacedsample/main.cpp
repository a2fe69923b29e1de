// pacedsample: analog input 0 sampled at 16 kHz from a timer trigger; the
// average of every 256 samples is printed.
#include "adc_task.h"
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"
#include "timer_task.h"

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  vADCTask();
  vHWTimerTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
