// The core's cycle counter: the data watchpoint and trace unit's control
// and count, and the debug register whose TRCENA powers the unit.
#pragma once

#include <stdint.h>

constexpr uint32_t DWT_BASE = 0xE0001000;

constexpr uint32_t DWT_O_CTRL = 0x000;    // control
constexpr uint32_t DWT_O_CYCCNT = 0x004;  // cycle count

// CTRL
constexpr uint32_t DWT_CTRL_NUMCOMP_M = 0xF0000000;  // comparators (read only)
constexpr uint32_t DWT_CTRL_NUMCOMP_4 = 0x40000000;
constexpr uint32_t DWT_CTRL_CYCCNTENA = 0x00000001;  // the count runs

constexpr uint32_t DEMCR = 0xE000EDFC;         // debug exception and monitor control
constexpr uint32_t DEMCR_TRCENA = 0x01000000;  // the trace units, the DWT among them, are on
