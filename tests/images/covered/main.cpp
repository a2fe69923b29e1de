// covered: the known answers of coverage. A loop of five passes, a button
// looked at a hundred times, a few milliseconds apart (one path taken only
// while SW1 is held, and an IT block that follows it), and a function no
// path calls.
#include <stdint.h>

#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "bsp/kx5810-eval/setup.h"
#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "frame/vectors.h"
#include "regs/memmap.h"
#include "seam/cpu.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors = vectors::build<vectors::Part::KX5810>();

volatile uint32_t g_sum, g_presses, g_level;

[[gnu::noinline]] void CoveredNeverCalled(void) {
  g_sum = 0;
  g_presses = 0;
}

[[gnu::noinline]] void CoveredPressed(void) { g_presses = g_presses + 1; }

// The compiler makes this choice an IT block, not a branch.
[[gnu::noinline]] uint32_t CoveredLevel(uint32_t pins) { return (pins & 0x01) == 0 ? 7u : 3u; }

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  ButtonsInit();
  for (uint32_t i = 0; i < 5; ++i) g_sum = g_sum + i;
  for (uint32_t look = 0; look < 100; ++look) {
    const uint32_t pins = GPIOPinRead(GPIO_PORTJ_BASE, 0x01);
    if ((pins & 0x01) == 0) CoveredPressed();  // SW1 reads low when pressed
    g_level = CoveredLevel(pins);
    SysCtlDelay(20000);
  }
  if (g_presses > 1000) CoveredNeverCalled();
  for (;;) cpu::stop("covered: done");
}
