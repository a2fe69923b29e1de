// General-purpose timer driver: configuration, load and match values,
// start, time-out interrupt and the trigger output to the ADC.
#pragma once

#include <stdbool.h>
#include <stdint.h>

// Subtimer selectors (ui32Timer).
#define TIMER_A 0x000000FF
#define TIMER_B 0x0000FF00
#define TIMER_BOTH 0x0000FFFF

// Interrupt flags.
#define TIMER_TIMA_TIMEOUT 0x00000001
#define TIMER_TIMB_TIMEOUT 0x00000100

#ifdef __cplusplus
extern "C" {
#endif

void TimerConfigure(uint32_t ui32Base, uint32_t ui32Config);
void TimerLoadSet(uint32_t ui32Base, uint32_t ui32Timer, uint32_t ui32Value);
void TimerMatchSet(uint32_t ui32Base, uint32_t ui32Timer, uint32_t ui32Value);
void TimerEnable(uint32_t ui32Base, uint32_t ui32Timer);
void TimerIntEnable(uint32_t ui32Base, uint32_t ui32IntFlags);
void TimerIntClear(uint32_t ui32Base, uint32_t ui32IntFlags);
void TimerControlTrigger(uint32_t ui32Base, uint32_t ui32Timer, bool bEnable);

#ifdef __cplusplus
}
#endif
