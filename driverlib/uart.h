// UART driver: baud clock source, character output, and the line set-up
// that the on-chip ROM routines offer.
#pragma once

#include <stdint.h>

// Baud clock sources (ui32Source).
#define UART_CLOCK_SYSTEM 0x00000000
#define UART_CLOCK_PIOSC 0x00000005

// Line-control words (ui32Config).
#define UART_CONFIG_WLEN_8 0x00000060
#define UART_CONFIG_STOP_ONE 0x00000000
#define UART_CONFIG_PAR_NONE 0x00000000

#ifdef __cplusplus
extern "C" {
#endif

void UARTClockSourceSet(uint32_t ui32Base, uint32_t ui32Source);
void UARTCharPut(uint32_t ui32Base, uint8_t ucData);
void UARTConfigSetExpClk(uint32_t ui32Base, uint32_t ui32UARTClk, uint32_t ui32Baud, uint32_t ui32Config);
void UARTEnable(uint32_t ui32Base);

#ifdef __cplusplus
}
#endif
