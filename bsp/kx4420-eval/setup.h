// The hardware set-up of the RGB board's image, included by its main
// module: prvSetupHardware of the RGB board (clock and pins, no console).
#pragma once

#include <stdint.h>

#include "bsp/kx4420-eval/rtos_hw_drivers.h"
#include "driverlib/sysctl.h"

static inline void prvSetupHardware(void) {
  // PLL from the internal 16 MHz oscillator, 400 MHz divided by 5: 80 MHz.
  SysCtlClockSet(sysctl_sysdiv400(5) | SYSCTL_USE_PLL | SYSCTL_OSC_INT | SYSCTL_XTAL_16MHZ);
  PinoutSet(false);
}
