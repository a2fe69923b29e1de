// Interrupt controller: enabling single interrupts and masking them all.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "regs/memmap.h"
#include "regs/scb.h"

// Exception numbers (vector table entries) IntEnable takes besides the
// peripheral interrupts (INT_* of regs/memmap.h).
constexpr uint32_t FAULT_MPU = EXC_MEMMANAGE;
constexpr uint32_t FAULT_BUS = EXC_BUSFAULT;
constexpr uint32_t FAULT_USAGE = EXC_USAGEFAULT;
constexpr uint32_t FAULT_SYSTICK = EXC_SYSTICK;

#ifdef __cplusplus
extern "C" {
#endif

void IntEnable(uint32_t ui32Interrupt);
bool IntMasterEnable(void);
bool IntMasterDisable(void);
// Priority byte of an exception: peripheral interrupts (16 and up) in the
// NVIC, system handlers 4 to 15 in the SHPR registers. Only the top three
// bits are implemented: 0x00 is the most urgent, 0xE0 the least.
void IntPrioritySet(uint32_t ui32Interrupt, uint8_t ui8Priority);

#ifdef __cplusplus
}
#endif
