// Interrupt controller: enabling single interrupts and masking them all.
#pragma once

#include <stdbool.h>
#include <stdint.h>

// Exception numbers (vector table entries).
#define FAULT_MPU 4
#define FAULT_BUS 5
#define FAULT_USAGE 6
#define FAULT_SYSTICK 15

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
