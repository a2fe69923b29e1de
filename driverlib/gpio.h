// GPIO ports: direction, pads, pin multiplexing, levels and pin interrupts.
#pragma once

#include <stdbool.h>
#include <stdint.h>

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
