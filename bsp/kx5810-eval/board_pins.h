// The main board's pin map and its start-up pin sequence, shared by the two
// modules that offer PinoutSet (never linked together) and by the console
// set-up.
#pragma once

#include <stdint.h>

#include "driverlib/gpio.h"
#include "driverlib/rom.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "seam/hw.h"

namespace board {

// GPIO ports A to Q: identifiers SYSCTL_PERIPH_GPIOA + 0 to + 14.
constexpr uint32_t GPIO_PORT_COUNT = GPIO_PORTQ_INDEX + 1;

// The console: UART0 on PA0 (receive) and PA1 (transmit).
constexpr uint32_t CONSOLE_PERIPH_GPIO = SYSCTL_PERIPH_GPIOA;
constexpr uint32_t CONSOLE_GPIO_BASE = GPIO_PORTA_BASE;
constexpr uint8_t CONSOLE_PINS = GPIO_PIN_0 | GPIO_PIN_1;
constexpr uint32_t CONSOLE_RX = GPIO_PA0_U0RX;
constexpr uint32_t CONSOLE_TX = GPIO_PA1_U0TX;

// Start-up pin roles: every GPIO clock on, console pins to UART0, USB or a
// pulled-down PD6, Ethernet LEDs or user LEDs on PF0/PF4, buttons as
// inputs, LEDs on PN0/PN1 dark.
inline void pinout_set(bool bEthernet, bool bUSB) {
  for (uint32_t ui32Port = 0; ui32Port < GPIO_PORT_COUNT; ui32Port++) {
    rom::SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA + ui32Port);
  }

  rom::GPIOPinConfigure(CONSOLE_RX);
  rom::GPIOPinConfigure(CONSOLE_TX);
  rom::GPIOPinTypeUART(CONSOLE_GPIO_BASE, CONSOLE_PINS);

  if (bUSB) {
    hw::write32(GPIO_PORTD_BASE + GPIO_O_LOCK, GPIO_LOCK_KEY);
    hw::write32(GPIO_PORTD_BASE + GPIO_O_CR, 0xFF);  // all eight pins committed
    rom::GPIOPinConfigure(GPIO_PD6_USB0EPEN);
    rom::GPIOPinTypeUSBAnalog(GPIO_PORTB_BASE, GPIO_PIN_0 | GPIO_PIN_1);
    rom::GPIOPinTypeUSBDigital(GPIO_PORTD_BASE, GPIO_PIN_6);
    rom::GPIOPinTypeUSBAnalog(GPIO_PORTL_BASE, GPIO_PIN_6 | GPIO_PIN_7);
    rom::GPIOPinTypeGPIOInput(GPIO_PORTQ_BASE, GPIO_PIN_4);
  } else {
    rom::GPIOPinTypeGPIOInput(GPIO_PORTD_BASE, GPIO_PIN_6);
    GPIOPadConfigSet(GPIO_PORTD_BASE, GPIO_PIN_6, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_STD_WPD);
  }

  if (bEthernet) {
    rom::GPIOPinConfigure(GPIO_PF0_EN0LED0);
    rom::GPIOPinConfigure(GPIO_PF4_EN0LED1);
    GPIOPinTypeEthernetLED(GPIO_PORTF_BASE, GPIO_PIN_0 | GPIO_PIN_4);
  } else {
    rom::GPIOPinTypeGPIOOutput(GPIO_PORTF_BASE, GPIO_PIN_0 | GPIO_PIN_4);
    rom::GPIOPinWrite(GPIO_PORTF_BASE, GPIO_PIN_0 | GPIO_PIN_4, 0);
    GPIOPadConfigSet(GPIO_PORTF_BASE, GPIO_PIN_0 | GPIO_PIN_4, GPIO_STRENGTH_12MA, GPIO_PIN_TYPE_STD);
  }

  rom::GPIOPinTypeGPIOInput(GPIO_PORTJ_BASE, GPIO_PIN_0 | GPIO_PIN_1);
  rom::GPIOPinWrite(GPIO_PORTJ_BASE, GPIO_PIN_0 | GPIO_PIN_1, 0);

  rom::GPIOPinTypeGPIOOutput(GPIO_PORTN_BASE, GPIO_PIN_0 | GPIO_PIN_1);
  GPIOPadConfigSet(GPIO_PORTN_BASE, GPIO_PIN_0 | GPIO_PIN_1, GPIO_STRENGTH_12MA, GPIO_PIN_TYPE_STD);
  rom::GPIOPinWrite(GPIO_PORTN_BASE, GPIO_PIN_0 | GPIO_PIN_1, 0);
}

}  // namespace board
