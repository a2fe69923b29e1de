// presspost: a queue message flashes LED bit 1 every second; the buttons
// make the blinking faster (SW1) or slower (SW2).
#include "blinky_task.h"
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  vBlinkyTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
