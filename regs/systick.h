// The core's SysTick timer: offsets from SYSTICK_BASE, with their fields.
#pragma once

#include <stdint.h>

constexpr uint32_t SYSTICK_BASE = 0xE000E010;

constexpr uint32_t SYSTICK_O_CTRL = 0x000;   // control and status
constexpr uint32_t SYSTICK_O_LOAD = 0x004;   // reload value
constexpr uint32_t SYSTICK_O_VAL = 0x008;    // current value; a write clears it
constexpr uint32_t SYSTICK_O_CALIB = 0x00C;  // calibration (read only)

// CTRL
constexpr uint32_t SYSTICK_CTRL_ENABLE = 0x00000001;
constexpr uint32_t SYSTICK_CTRL_TICKINT = 0x00000002;    // interrupt at every wrap
constexpr uint32_t SYSTICK_CTRL_CLKSOURCE = 0x00000004;  // the processor clock (clear: the reference clock)
constexpr uint32_t SYSTICK_CTRL_COUNTFLAG = 0x00010000;  // wrapped since last read

constexpr uint32_t SYSTICK_LOAD_M = 0x00FFFFFF;  // 24-bit counter

// CALIB: no reference clock is said to be given; no TENMS calibration value.
constexpr uint32_t SYSTICK_CALIB_NOREF = 0x80000000;
