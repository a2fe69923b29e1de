// The serial console: one-time set-up of a UART, raw output with newline
// translation, and a small formatted printer. Unbuffered and blocking.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const uint32_t g_ui32UARTBase[3];
extern const uint32_t g_ui32UARTPeriph[3];

void UARTStdioConfig(uint32_t ui32PortNum, uint32_t ui32Baud, uint32_t ui32SrcClock);
int UARTwrite(const char *pcBuf, uint32_t ui32Len);
void UARTvprintf(const char *pcString, va_list vaArgP);
void UARTprintf(const char *pcString, ...);

#ifdef __cplusplus
}
#endif
