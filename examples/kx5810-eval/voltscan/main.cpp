// voltscan: the four analog inputs converted every 10 ms and printed in volts.
#include "adc_task.h"
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  vAdcTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
