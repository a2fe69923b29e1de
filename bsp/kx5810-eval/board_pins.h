// The main board's pin map and its start-up pin sequence, shared by the two
// modules that offer PinoutSet (never linked together).
#pragma once

#include <stdint.h>

#include "driverlib/gpio.h"
#include "seam/hw.h"
#include "regs/gpio.h"
#include "driverlib/rom.h"

namespace board {

constexpr uint32_t PORTA = 0x40004000;
constexpr uint32_t PORTB = 0x40005000;
constexpr uint32_t PORTD = 0x40007000;
constexpr uint32_t PORTF = 0x40025000;
constexpr uint32_t PORTJ = 0x4003D000;
constexpr uint32_t PORTL = 0x40062000;
constexpr uint32_t PORTN = 0x40064000;
constexpr uint32_t PORTQ = 0x40066000;

constexpr uint32_t PERIPH_GPIOA = 0xF0000800;  // + port index
constexpr uint32_t PERIPH_GPIOJ = 0xF0000808;
constexpr uint32_t GPIO_PORT_COUNT = 15;       // A to Q

// Pin-configuration words: PA0 and PA1 function 1 (UART0), PF0 and PF4
// function 5 (Ethernet LEDs), PD6 function 5 (USB control).
constexpr uint32_t PA0_U0RX = 0x00000001;
constexpr uint32_t PA1_U0TX = 0x00000401;
constexpr uint32_t PF0_EN0LED = 0x00050005;
constexpr uint32_t PF4_EN0LED = 0x00051005;
constexpr uint32_t PD6_USB0EPEN = 0x00031805;

// Drive and pin-type words of GPIOPadConfigSet.
constexpr uint32_t DRIVE_2MA = 0x01;
constexpr uint32_t DRIVE_12MA = 0x77;
constexpr uint32_t PIN_PUSH_PULL = 0x08;
constexpr uint32_t PIN_PULL_UP = 0x0A;
constexpr uint32_t PIN_PULL_DOWN = 0x0C;

// Start-up pin roles: every GPIO clock on, console pins to UART0, USB or a
// pulled-down PD6, Ethernet LEDs or user LEDs on PF0/PF4, buttons as
// inputs, LEDs on PN0/PN1 dark.
inline void pinout_set(bool bEthernet, bool bUSB) {
  for (uint32_t ui32Port = 0; ui32Port < GPIO_PORT_COUNT; ui32Port++) {
    rom::SysCtlPeripheralEnable(PERIPH_GPIOA + ui32Port);
  }

  rom::GPIOPinConfigure(PA0_U0RX);
  rom::GPIOPinConfigure(PA1_U0TX);
  rom::GPIOPinTypeUART(PORTA, 0x03);

  if (bUSB) {
    hw::write32(PORTD + GPIO_O_LOCK, GPIO_LOCK_KEY);
    hw::write32(PORTD + GPIO_O_CR, 0xFF);
    rom::GPIOPinConfigure(PD6_USB0EPEN);
    rom::GPIOPinTypeUSBAnalog(PORTB, 0x03);
    rom::GPIOPinTypeUSBDigital(PORTD, 0x40);
    rom::GPIOPinTypeUSBAnalog(PORTL, 0xC0);
    rom::GPIOPinTypeGPIOInput(PORTQ, 0x10);
  } else {
    rom::GPIOPinTypeGPIOInput(PORTD, 0x40);
    GPIOPadConfigSet(PORTD, 0x40, DRIVE_2MA, PIN_PULL_DOWN);
  }

  if (bEthernet) {
    rom::GPIOPinConfigure(PF0_EN0LED);
    rom::GPIOPinConfigure(PF4_EN0LED);
    GPIOPinTypeEthernetLED(PORTF, 0x11);
  } else {
    rom::GPIOPinTypeGPIOOutput(PORTF, 0x11);
    rom::GPIOPinWrite(PORTF, 0x11, 0);
    GPIOPadConfigSet(PORTF, 0x11, DRIVE_12MA, PIN_PUSH_PULL);
  }

  rom::GPIOPinTypeGPIOInput(PORTJ, 0x03);
  rom::GPIOPinWrite(PORTJ, 0x03, 0);

  rom::GPIOPinTypeGPIOOutput(PORTN, 0x03);
  GPIOPadConfigSet(PORTN, 0x03, DRIVE_12MA, PIN_PUSH_PULL);
  rom::GPIOPinWrite(PORTN, 0x03, 0);
}

}  // namespace board
