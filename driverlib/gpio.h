// GPIO ports: direction, pads, pin multiplexing, levels and pin interrupts.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "regs/gpio.h"
#include "regs/memmap.h"

// Pin masks (ui8Pins, interrupt flags and status): bit n is pin n of the port.
constexpr uint8_t GPIO_PIN_0 = 0x01;
constexpr uint8_t GPIO_PIN_1 = 0x02;
constexpr uint8_t GPIO_PIN_2 = 0x04;
constexpr uint8_t GPIO_PIN_3 = 0x08;
constexpr uint8_t GPIO_PIN_4 = 0x10;
constexpr uint8_t GPIO_PIN_5 = 0x20;
constexpr uint8_t GPIO_PIN_6 = 0x40;
constexpr uint8_t GPIO_PIN_7 = 0x80;

// Direction mode of GPIODirModeSet: bit 0 to the direction register, bit 1
// to the alternate function select register.
constexpr uint32_t GPIO_DIR_MODE_IN = 0x0;
constexpr uint32_t GPIO_DIR_MODE_OUT = 0x1;
constexpr uint32_t GPIO_DIR_MODE_HW = 0x2;  // driven by a peripheral

// Drive word of GPIOPadConfigSet, the driver's coding: one bit per drive
// register, and the pin's drive-extension field (KX5810) in bits 6:5.
constexpr uint32_t GPIO_DRIVE_2MA = 0x01;
constexpr uint32_t GPIO_DRIVE_4MA = 0x02;
constexpr uint32_t GPIO_DRIVE_8MA = 0x04;
constexpr uint32_t GPIO_DRIVE_SLEW = 0x08;
constexpr uint32_t GPIO_DRIVE_12MA = 0x10;  // KX5810
constexpr uint32_t GPIO_DRIVE_EXT_S = 5;    // KX5810
// The drive words in use.
constexpr uint32_t GPIO_STRENGTH_2MA = GPIO_DRIVE_2MA;
constexpr uint32_t GPIO_STRENGTH_ETH_LED = GPIO_DRIVE_4MA | GPIO_DRIVE_8MA | (GPIO_PC_DRIVE_M << GPIO_DRIVE_EXT_S);
constexpr uint32_t GPIO_STRENGTH_12MA =
    GPIO_DRIVE_2MA | GPIO_DRIVE_4MA | GPIO_DRIVE_8MA | GPIO_DRIVE_12MA | (GPIO_PC_DRIVE_M << GPIO_DRIVE_EXT_S);

// Pin-type word of GPIOPadConfigSet, the driver's coding; 0 alone is analog.
constexpr uint32_t GPIO_TYPE_OPEN_DRAIN = 0x001;
constexpr uint32_t GPIO_TYPE_PULL_UP = 0x002;
constexpr uint32_t GPIO_TYPE_PULL_DOWN = 0x004;
constexpr uint32_t GPIO_TYPE_DIGITAL = 0x008;
constexpr uint32_t GPIO_TYPE_WAKE_HIGH = 0x200;  // KX5810
constexpr uint32_t GPIO_TYPE_WAKE_M = 0x300;     // KX5810: non-zero enables the wake
// The pin types in use.
constexpr uint32_t GPIO_PIN_TYPE_ANALOG = 0x000;
constexpr uint32_t GPIO_PIN_TYPE_STD = GPIO_TYPE_DIGITAL;  // push-pull
constexpr uint32_t GPIO_PIN_TYPE_STD_WPU = GPIO_TYPE_DIGITAL | GPIO_TYPE_PULL_UP;
constexpr uint32_t GPIO_PIN_TYPE_STD_WPD = GPIO_TYPE_DIGITAL | GPIO_TYPE_PULL_DOWN;

// Interrupt type word of GPIOIntTypeSet, the driver's coding: one bit per
// register that sets the kind of a pin's interrupt.
constexpr uint32_t GPIO_INTTYPE_BOTH = 0x1;      // both-edges register
constexpr uint32_t GPIO_INTTYPE_LEVEL = 0x2;     // sense register
constexpr uint32_t GPIO_INTTYPE_HIGH = 0x4;      // event register: rising edge or high level
constexpr uint32_t GPIO_DISCRETE_INT = 0x10000;  // bit 0 of the per-pin interrupt register
// The interrupt types.
constexpr uint32_t GPIO_FALLING_EDGE = 0x0;
constexpr uint32_t GPIO_BOTH_EDGES = GPIO_INTTYPE_BOTH;
constexpr uint32_t GPIO_LOW_LEVEL = GPIO_INTTYPE_LEVEL;
constexpr uint32_t GPIO_RISING_EDGE = GPIO_INTTYPE_HIGH;
constexpr uint32_t GPIO_HIGH_LEVEL = GPIO_INTTYPE_LEVEL | GPIO_INTTYPE_HIGH;

// Pin-configuration word of GPIOPinConfigure: the port index in bits 23:16,
// the pin's field position in the port control register in bits 15:8, the
// function number in bits 3:0.
constexpr uint32_t GPIO_PINCFG_PORT_S = 16;
constexpr uint32_t GPIO_PINCFG_SHIFT_S = 8;
constexpr uint32_t gpio_pin_config(uint32_t port_index, uint32_t pin, uint32_t function) {
  return (port_index << GPIO_PINCFG_PORT_S) | ((GPIO_PCTL_FUNC_BITS * pin) << GPIO_PINCFG_SHIFT_S) | function;
}
// The pin functions in use.
constexpr uint32_t GPIO_PA0_U0RX = gpio_pin_config(GPIO_PORTA_INDEX, 0, 1);      // UART0 receive
constexpr uint32_t GPIO_PA1_U0TX = gpio_pin_config(GPIO_PORTA_INDEX, 1, 1);      // UART0 transmit
constexpr uint32_t GPIO_PD6_USB0EPEN = gpio_pin_config(GPIO_PORTD_INDEX, 6, 5);  // USB control (KX5810)
constexpr uint32_t GPIO_PF0_EN0LED0 = gpio_pin_config(GPIO_PORTF_INDEX, 0, 5);   // Ethernet LED (KX5810)
constexpr uint32_t GPIO_PF4_EN0LED1 = gpio_pin_config(GPIO_PORTF_INDEX, 4, 5);   // Ethernet LED (KX5810)
constexpr uint32_t GPIO_PL4_T0A = gpio_pin_config(GPIO_PORTL_INDEX, 4, 3);       // timer 0 subtimer A output (KX5810)
constexpr uint32_t GPIO_PL5_T0B = gpio_pin_config(GPIO_PORTL_INDEX, 5, 3);       // timer 0 subtimer B output (KX5810)

#ifdef __cplusplus
extern "C" {
#endif

// Per port index: the peripheral-bus address, then the fast-bus address.
extern const uint32_t g_pui32GPIOBaseAddrs[36];

void GPIODirModeSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32PinIO);
void GPIOPadConfigSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32Strength, uint32_t ui32PinType);
void GPIOPinConfigure(uint32_t ui32PinConfig);
void GPIOPinTypeADC(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOPinTypeEthernetLED(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOPinTypeTimer(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOPinTypeUART(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOPinTypeGPIOInput(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOPinTypeGPIOOutput(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOPinTypeUSBDigital(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOPinTypeUSBAnalog(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOPinWrite(uint32_t ui32Port, uint8_t ui8Pins, uint8_t ui8Val);
int32_t GPIOPinRead(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOUnlockPin(uint32_t ui32Port, uint8_t ui8Pins);
void GPIOIntTypeSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32IntType);
void GPIOIntEnable(uint32_t ui32Port, uint32_t ui32IntFlags);
uint32_t GPIOIntStatus(uint32_t ui32Port, bool bMasked);
void GPIOIntClear(uint32_t ui32Port, uint32_t ui32IntFlags);

#ifdef __cplusplus
}
#endif
