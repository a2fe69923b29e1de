// The RGB board at 80 MHz: mixes the eight colours of its LED, 10 ms each.
#include <stdint.h>

#include "driverlib/cpu.h"
#include "driverlib/sysctl.h"
#include "bsp/kx4420-eval/rtos_hw_drivers.h"
#include "frame/vectors.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX4420> g_pfnVectors = vectors::build<vectors::Part::KX4420>();

int main(void) {
  SysCtlClockSet(0xC1000550);
  PinoutSet(false);
  // LED bits: 0 red, 1 blue, 2 green.
  static const uint32_t colours[] = {0x1, 0x5, 0x4, 0x6, 0x2, 0x3, 0x7, 0x0};
  for (uint32_t colour : colours) {
    LEDWrite(0x7, colour);
    SysCtlDelay(266667);  // three cycles an iteration: 10 ms at 80 MHz
  }
  for (;;) cpu::stop("rgbmix: done");
}
