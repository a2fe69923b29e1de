// Board support of the RGB evaluation board: pin set-up and the RGB LED.
#pragma once

#include <stdbool.h>
#include <stdint.h>

// LED mask bits of LEDWrite and LEDRead, one per colour element of the RGB
// LED; an element is lit while its pin is driven high.
constexpr uint32_t LED_RED = 0x1;    // PF1
constexpr uint32_t LED_BLUE = 0x2;   // PF2
constexpr uint32_t LED_GREEN = 0x4;  // PF3
constexpr uint32_t LED_ALL = LED_RED | LED_BLUE | LED_GREEN;

#ifdef __cplusplus
extern "C" {
#endif

void PinoutSet(bool bUSB);
void LEDWrite(uint32_t ui32LEDMask, uint32_t ui32LEDValue);
void LEDRead(uint32_t *pui32LEDValue);

#ifdef __cplusplus
}
#endif
