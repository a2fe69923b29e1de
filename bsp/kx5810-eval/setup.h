// The hardware set-up of the main board's images, included by each image's
// main module: prvSetupHardware in its variants and prvConfigureUART.
#pragma once

#include <stdint.h>

#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "driverlib/uart.h"
#include "bsp/kx5810-eval/pinout.h"
#include "utils/uartstdio.h"

// System clock in Hz as the clock set-up returned it (0 if it failed).
extern "C" uint32_t g_ui32SysClock;

namespace setup {

// Which parts of the board an image sets up.
enum class Variant {
  Full,         // clock, board pins, console
  NoConsole,    // clock, board pins
  NoBoardPins,  // clock, console
};

}  // namespace setup

// Console on UART0, pins PA0/PA1, 115200 baud from the 16 MHz internal
// oscillator, so the baud rate does not depend on the system clock.
static inline void prvConfigureUART(void) {
  SysCtlPeripheralEnable(0xF0000800);  // GPIO port A
  GPIOPinConfigure(0x00000001);        // PA0: UART0 receive
  GPIOPinConfigure(0x00000401);        // PA1: UART0 transmit
  SysCtlPeripheralEnable(0xF0001800);  // UART0
  UARTClockSourceSet(0x4000C000, 5);   // baud clock: internal 16 MHz oscillator
  GPIOPinTypeUART(0x40004000, 0x03);
  UARTStdioConfig(0, 115200, 16000000);
}

template <setup::Variant V>
static inline void prvSetupHardware(void) {
  // Main oscillator with its 25 MHz crystal, PLL at 480 MHz, 120 MHz out.
  g_ui32SysClock = SysCtlClockFreqSet(0xF1000680, 120000000);
  if constexpr (V != setup::Variant::NoBoardPins) PinoutSet(false, false);
  if constexpr (V != setup::Variant::NoConsole) prvConfigureUART();
}
