// mishap: test firmware for the runner's exit statuses. One task looks at
// the buttons every tick. SW1 alone: a read where nothing answers (a bus
// fault, which the fault handler takes). SW2 alone: a write to a register
// the GPIO port does not have (a diagnostic; the run goes on). Both at
// once: the task overwrites its own stack guard, and the kernel calls the
// stack-overflow hook at the next switch. Untouched, it runs cleanly.
#include <stdint.h>

#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "bsp/kx5810-eval/setup.h"
#include "driverlib/gpio.h"
#include "kernel/kernel.h"
#include "kx_internal.h"  // the control block layout: where the stack guard is
#include "regs/memmap.h"
#include "seam/cpu.h"
#include "seam/hw.h"

namespace {

constexpr uint32_t kNothingThere = 0x30000000;  // between the SRAM and the peripherals
constexpr uint32_t kNoSuchRegister = GPIO_PORTJ_BASE + 0x600;

void prvWatchButtons(void *) {
  for (;;) {
    vTaskDelay(1);
    const int32_t levels = GPIOPinRead(GPIO_PORTJ_BASE, 0x03);  // a pressed button reads low
    const bool sw1 = !(levels & 0x01), sw2 = !(levels & 0x02);
    if (sw1 && sw2)
      kx::stack_low(xTaskGetCurrentTaskHandle())[0] = 0;
    else if (sw1)
      (void)hw::read32(kNothingThere);
    else if (sw2)
      hw::write32(kNoSuchRegister, 0);
  }
}

}  // namespace

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  ButtonsInit();
  xTaskCreate(prvWatchButtons, "watch", 200, NULL, 1, NULL);
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
