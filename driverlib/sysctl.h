// System control: the KX5810's clock and the peripheral clock gates.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t SysCtlClockFreqSet(uint32_t ui32Config, uint32_t ui32SysClock);
void SysCtlPeripheralEnable(uint32_t ui32Peripheral);
bool SysCtlPeripheralReady(uint32_t ui32Peripheral);

// ---- KX4420 clock ----
// Configures the KX4420's two clock configuration registers from the word;
// computes and returns no frequency.
void SysCtlClockSet(uint32_t ui32Config);
// Busy loop of ui32Count iterations (0: 2^32), no memory access.
void SysCtlDelay(uint32_t ui32Count);
// ---- end of KX4420 clock ----

// Private to the module; declared for its tests.
uint32_t _SysCtlFrequencyGet(uint32_t ui32Xtal);
uint32_t _SysCtlMemTimingGet(uint32_t ui32SysClock);

// Constant tables of the clock function.
typedef struct {
  uint32_t ui32Frequency;  // highest system clock for this timing
  uint32_t ui32MemTiming;  // memory timing register value
} SysCtlMemTiming;

extern const uint32_t g_pui32Xtals[27];
extern const uint32_t g_pui32VCOFrequencies[2];
extern const SysCtlMemTiming g_sXTALtoMEMTIM[6];
extern const uint32_t g_pppui32XTALtoVCO[2][18][3];

#ifdef __cplusplus
}
#endif
