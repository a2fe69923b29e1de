// The RGB board at 80 MHz: mixes the eight colours of its LED, 10 ms each.
#include <stdint.h>

#include "bsp/kx4420-eval/rtos_hw_drivers.h"
#include "driverlib/sysctl.h"
#include "frame/vectors.h"
#include "seam/cpu.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX4420> g_pfnVectors = vectors::build<vectors::Part::KX4420>();

int main(void) {
  SysCtlClockSet(sysctl_sysdiv400(5) | SYSCTL_USE_PLL | SYSCTL_OSC_INT | SYSCTL_XTAL_16MHZ);
  PinoutSet(false);
  static const uint32_t colours[] = {
      LED_RED, LED_RED | LED_GREEN, LED_GREEN, LED_BLUE | LED_GREEN, LED_BLUE, LED_RED | LED_BLUE, LED_ALL, 0,
  };
  for (uint32_t colour : colours) {
    LEDWrite(LED_ALL, colour);
    SysCtlDelay(266667);  // three cycles an iteration: 10 ms at 80 MHz
  }
  for (;;) cpu::stop("rgbmix: done");
}
