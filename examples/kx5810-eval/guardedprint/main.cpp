// guardedprint: two tasks share the console, each line written whole under
// one mutex.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"
#include "uart_task.h"

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  vUARTTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
