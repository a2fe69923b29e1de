// covered: the known answers of coverage. A loop of five passes, a button
// looked at a hundred times, a few milliseconds apart (one path taken only
// while SW1 is held), and a function no path calls.
#include <stdint.h>

#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "bsp/kx5810-eval/setup.h"
#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "frame/vectors.h"
#include "regs/memmap.h"
#include "seam/cpu.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors = vectors::build<vectors::Part::KX5810>();

volatile uint32_t g_sum, g_presses;

[[gnu::noinline]] void CoveredNeverCalled(void) {
  g_sum = 0;
  g_presses = 0;
}

[[gnu::noinline]] void CoveredPressed(void) { g_presses = g_presses + 1; }

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  ButtonsInit();
  for (uint32_t i = 0; i < 5; ++i) g_sum = g_sum + i;
  for (uint32_t look = 0; look < 100; ++look) {
    if ((GPIOPinRead(GPIO_PORTJ_BASE, 0x01) & 0x01) == 0) CoveredPressed();  // SW1 reads low when pressed
    SysCtlDelay(20000);
  }
  if (g_presses > 1000) CoveredNeverCalled();
  for (;;) cpu::stop("covered: done");
}
