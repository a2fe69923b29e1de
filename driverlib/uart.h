// UART driver: baud clock source, character output, and the line set-up
// that the on-chip ROM routines offer.
#pragma once

#include <stdint.h>

#include "regs/uart.h"

// Baud clock sources (ui32Source): the clock configuration register's codes.
constexpr uint32_t UART_CLOCK_SYSTEM = UART_CC_SYSCLK;
constexpr uint32_t UART_CLOCK_PIOSC = UART_CC_PIOSC;  // the 16 MHz internal oscillator

// Line-control words (ui32Config): the line control register's fields.
constexpr uint32_t UART_CONFIG_WLEN_8 = UART_LCRH_WLEN_8;
constexpr uint32_t UART_CONFIG_STOP_ONE = 0;
constexpr uint32_t UART_CONFIG_PAR_NONE = 0;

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
