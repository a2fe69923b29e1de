// guardedprint: two tasks share the console, each line written whole under
// one mutex.
#include "driverlib/cpu.h"
#include "examples/common/kx5810_setup.h"
#include "kernel/kernel.h"
#include "uart_task.h"

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  vUARTTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
