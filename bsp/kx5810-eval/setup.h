// The hardware set-up of the main board's images, included by each image's
// main module: prvSetupHardware in its variants and prvConfigureUART.
#pragma once

#include <stdint.h>

#include "bsp/kx5810-eval/board_pins.h"
#include "bsp/kx5810-eval/pinout.h"
#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "driverlib/uart.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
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
  SysCtlPeripheralEnable(board::CONSOLE_PERIPH_GPIO);
  GPIOPinConfigure(board::CONSOLE_RX);
  GPIOPinConfigure(board::CONSOLE_TX);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
  UARTClockSourceSet(UART0_BASE, UART_CLOCK_PIOSC);
  GPIOPinTypeUART(board::CONSOLE_GPIO_BASE, board::CONSOLE_PINS);
  UARTStdioConfig(0, 115200, SYSCTL_PIOSC_HZ);
}

template <setup::Variant V>
static inline void prvSetupHardware(void) {
  // Main oscillator with its 25 MHz crystal, PLL at 480 MHz, 120 MHz out.
  g_ui32SysClock =
      SysCtlClockFreqSet(SYSCTL_XTAL_25MHZ | SYSCTL_OSC_MAIN | SYSCTL_USE_PLL | SYSCTL_CFG_VCO_480, 120000000);
  if constexpr (V != setup::Variant::NoBoardPins) PinoutSet(false, false);
  if constexpr (V != setup::Variant::NoConsole) prvConfigureUART();
}
