// presspost: a queue message flashes LED bit 1 every second; the buttons
// make the blinking faster (SW1) or slower (SW2).
#include "blinky_task.h"
#include "driverlib/cpu.h"
#include "examples/common/kx5810_setup.h"
#include "kernel/kernel.h"

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  vBlinkyTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
