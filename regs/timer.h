// General-purpose timer registers: offsets from a timer's base (regs/memmap.h), in
// register-map order, and their fields.
#pragma once

#include <stdint.h>

constexpr uint32_t TIMER_O_CFG = 0x000;       // configuration: full width or split
constexpr uint32_t TIMER_O_TAMR = 0x004;      // subtimer A mode
constexpr uint32_t TIMER_O_TBMR = 0x008;      // subtimer B mode
constexpr uint32_t TIMER_O_CTL = 0x00C;       // control
constexpr uint32_t TIMER_O_IMR = 0x018;       // interrupt mask
constexpr uint32_t TIMER_O_RIS = 0x01C;       // raw interrupt status
constexpr uint32_t TIMER_O_MIS = 0x020;       // masked interrupt status
constexpr uint32_t TIMER_O_ICR = 0x024;       // interrupt clear: write 1 to clear
constexpr uint32_t TIMER_O_TAILR = 0x028;     // subtimer A load (whole timer in full width)
constexpr uint32_t TIMER_O_TBILR = 0x02C;     // subtimer B load
constexpr uint32_t TIMER_O_TAMATCHR = 0x030;  // subtimer A match
constexpr uint32_t TIMER_O_TBMATCHR = 0x034;  // subtimer B match
constexpr uint32_t TIMER_O_TAR = 0x048;       // subtimer A count (read only)
constexpr uint32_t TIMER_O_TBR = 0x04C;       // subtimer B count (read only)
constexpr uint32_t TIMER_O_TAV = 0x050;       // subtimer A value
constexpr uint32_t TIMER_O_TBV = 0x054;       // subtimer B value
constexpr uint32_t TIMER_O_ADCEV = 0x070;     // ADC event select

// CFG
constexpr uint32_t TIMER_CFG_M = 0x7;
constexpr uint32_t TIMER_CFG_FULL_WIDTH = 0x0;  // one 32-bit timer
constexpr uint32_t TIMER_CFG_SPLIT = 0x4;       // two 16-bit subtimers

// TAMR / TBMR
constexpr uint32_t TIMER_MR_M = 0xFFFF;
constexpr uint32_t TIMER_MR_MODE_M = 0x003;  // counting mode
constexpr uint32_t TIMER_MR_ONE_SHOT = 0x001;
constexpr uint32_t TIMER_MR_PERIODIC = 0x002;
constexpr uint32_t TIMER_MR_PWM = 0x008;         // PWM output
constexpr uint32_t TIMER_MR_BIT5 = 0x020;        // set by the one-shot and periodic words; nothing here depends on it
constexpr uint32_t TIMER_MR_CONFIGURED = 0x200;  // set by every configuration

// CTL
constexpr uint32_t TIMER_CTL_M = 0x7F7F;
constexpr uint32_t TIMER_CTL_TAEN = 0x0001;   // subtimer A enabled
constexpr uint32_t TIMER_CTL_TAOTE = 0x0020;  // subtimer A trigger output enabled
constexpr uint32_t TIMER_CTL_TBEN = 0x0100;   // subtimer B enabled
constexpr uint32_t TIMER_CTL_TBOTE = 0x2000;  // subtimer B trigger output enabled

// IMR / RIS / MIS / ICR
constexpr uint32_t TIMER_INT_M = 0xFFFF;
constexpr uint32_t TIMER_INT_A_M = 0x00FF;   // subtimer A's flags
constexpr uint32_t TIMER_INT_B_M = 0xFF00;   // subtimer B's flags
constexpr uint32_t TIMER_INT_TATO = 0x0001;  // subtimer A time-out
constexpr uint32_t TIMER_INT_TBTO = 0x0100;  // subtimer B time-out

// TAILR, TAMATCHR, TAR, TAV: 32 bits, all ones at reset. The subtimer B
// registers have 16.
constexpr uint32_t TIMER_A_M = 0xFFFFFFFF, TIMER_A_RESET = 0xFFFFFFFF;
constexpr uint32_t TIMER_B_M = 0x0000FFFF, TIMER_B_RESET = 0x0000FFFF;

// ADCEV
constexpr uint32_t TIMER_ADCEV_M = 0xFFFF;
constexpr uint32_t TIMER_ADCEV_TATOADCEN = 0x0001;  // A time-out starts the ADC
constexpr uint32_t TIMER_ADCEV_TBTOADCEN = 0x0100;  // B time-out starts the ADC
