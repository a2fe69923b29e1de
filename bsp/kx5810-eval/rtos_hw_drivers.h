// Board support of the main evaluation board: pin roles, user LEDs, buttons.
//
// LED bits: 0 PN1, 1 PN0, 2 PF4, 3 PF0 (lit while driven high).
// Button bits: 0 PJ0 (SW1), 1 PJ1 (SW2); pressed reads 0.
#pragma once

#include <stdbool.h>
#include <stdint.h>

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
