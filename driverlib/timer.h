// General-purpose timer driver: configuration, load and match values,
// start, time-out interrupt and the trigger output to the ADC.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "regs/timer.h"

// Subtimer selectors (ui32Timer), the driver's coding: each function takes
// the bits it needs (enable, trigger output, ADC event) from them by mask.
constexpr uint32_t TIMER_A = 0x000000FF;  // also the full-width timer
constexpr uint32_t TIMER_B = 0x0000FF00;
constexpr uint32_t TIMER_BOTH = TIMER_A | TIMER_B;

// Configuration word of TimerConfigure: the configuration register in bits
// 31:24, subtimer A's mode in bits 7:0 and B's in bits 15:8 (mode bits 15:12,
// KX5810 only, in bits 19:16 and 23:20).
constexpr uint32_t TIMER_CFGWORD_CFG_S = 24;
constexpr uint32_t TIMER_CFGWORD_B_S = 8;
// One full-width timer.
constexpr uint32_t TIMER_CFG_ONE_SHOT =
    (TIMER_CFG_FULL_WIDTH << TIMER_CFGWORD_CFG_S) | TIMER_MR_ONE_SHOT | TIMER_MR_BIT5;
constexpr uint32_t TIMER_CFG_PERIODIC =
    (TIMER_CFG_FULL_WIDTH << TIMER_CFGWORD_CFG_S) | TIMER_MR_PERIODIC | TIMER_MR_BIT5;
// Two half-width subtimers: TIMER_CFG_SPLIT_PAIR with one A and one B mode.
constexpr uint32_t TIMER_CFG_SPLIT_PAIR = TIMER_CFG_SPLIT << TIMER_CFGWORD_CFG_S;
constexpr uint32_t TIMER_CFG_A_ONE_SHOT = TIMER_MR_ONE_SHOT | TIMER_MR_BIT5;
constexpr uint32_t TIMER_CFG_A_PERIODIC = TIMER_MR_PERIODIC | TIMER_MR_BIT5;
constexpr uint32_t TIMER_CFG_A_PWM = TIMER_MR_PERIODIC | TIMER_MR_PWM;
constexpr uint32_t TIMER_CFG_B_ONE_SHOT = TIMER_CFG_A_ONE_SHOT << TIMER_CFGWORD_B_S;
constexpr uint32_t TIMER_CFG_B_PERIODIC = TIMER_CFG_A_PERIODIC << TIMER_CFGWORD_B_S;
constexpr uint32_t TIMER_CFG_B_PWM = TIMER_CFG_A_PWM << TIMER_CFGWORD_B_S;

// Interrupt flags (ui32IntFlags).
constexpr uint32_t TIMER_TIMA_TIMEOUT = TIMER_INT_TATO;
constexpr uint32_t TIMER_TIMB_TIMEOUT = TIMER_INT_TBTO;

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
