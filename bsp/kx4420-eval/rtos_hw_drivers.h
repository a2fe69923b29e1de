// Board support of the RGB evaluation board: pin set-up and the RGB LED.
//
// LED bits: 0 red (PF1), 1 blue (PF2), 2 green (PF3), lit while driven high.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void PinoutSet(bool bUSB);
void LEDWrite(uint32_t ui32LEDMask, uint32_t ui32LEDValue);
void LEDRead(uint32_t *pui32LEDValue);

#ifdef __cplusplus
}
#endif
