// Board support of the main evaluation board: pin roles, user LEDs, buttons.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "driverlib/gpio.h"
#include "regs/memmap.h"

// LED mask bits of LEDWrite and LEDRead; an LED is lit while its pin is
// driven high.
constexpr uint32_t LED_1 = 0x1;  // PN1
constexpr uint32_t LED_2 = 0x2;  // PN0
constexpr uint32_t LED_3 = 0x4;  // PF4
constexpr uint32_t LED_4 = 0x8;  // PF0
constexpr uint32_t LED_ALL = LED_1 | LED_2 | LED_3 | LED_4;

// The buttons on port J: button bit n is pin n of the port, and bit n of
// the port's interrupt status. A pressed button reads 0.
constexpr uint32_t BUTTONS_GPIO_BASE = GPIO_PORTJ_BASE;
constexpr uint32_t BUTTONS_PERIPH = SYSCTL_PERIPH_GPIOJ;
constexpr uint32_t BUTTONS_INT = INT_GPIOJ;
constexpr uint8_t BUTTON_SW1 = GPIO_PIN_0;
constexpr uint8_t BUTTON_SW2 = GPIO_PIN_1;
constexpr uint8_t ALL_BUTTONS = BUTTON_SW1 | BUTTON_SW2;

#ifdef __cplusplus
extern "C" {
#endif

void PinoutSet(bool bEthernet, bool bUSB);
void LEDWrite(uint32_t ui32LEDMask, uint32_t ui32LEDValue);
void LEDRead(uint32_t *pui32LEDValue);
void ButtonsInit(void);

#ifdef __cplusplus
}
#endif
