// System control: the KX5810's clock and the peripheral clock gates.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "regs/sysctl_kx4420.h"

// ---- Clock configuration words ----
// The two clock functions share the coding of bits 13:3; the KX4420's word
// follows its clock configuration registers, the KX5810's is the driver's own.

// Oscillator, bits 5:3.
constexpr uint32_t SYSCTL_OSC_M = 0x38;
constexpr uint32_t SYSCTL_OSC_MAIN = 0x00;   // the main oscillator, with its crystal
constexpr uint32_t SYSCTL_OSC_INT = 0x10;    // internal 16 MHz
constexpr uint32_t SYSCTL_OSC_INT30 = 0x30;  // internal 30 kHz
constexpr uint32_t SYSCTL_OSC_EXT32 = 0x38;  // external 32.768 kHz

// Crystal, bits 10:6: an index into g_pui32Xtals.
constexpr uint32_t SYSCTL_XTAL_S = 6;
constexpr uint32_t SYSCTL_XTAL_M = 0x1F;
constexpr uint32_t SYSCTL_XTAL_5MHZ = 9u << SYSCTL_XTAL_S;    // the lowest the main oscillator takes
constexpr uint32_t SYSCTL_XTAL_16MHZ = 21u << SYSCTL_XTAL_S;  // also the internal oscillator's row
constexpr uint32_t SYSCTL_XTAL_25MHZ = 26u << SYSCTL_XTAL_S;  // the highest

// Clock use, bits 13:11: 0 through the PLL; non-zero straight from the
// oscillator (the KX4420's PLL bypassed and powered down).
constexpr uint32_t SYSCTL_USE_PLL = 0x0000;
constexpr uint32_t SYSCTL_USE_OSC = 0x3800;

// KX5810: the VCO index in bits 26:24 picks the PLL's table block. The
// words carry 0xF in bits 31:28, which the function does not examine.
constexpr uint32_t SYSCTL_CFG_VCO_S = 24;
constexpr uint32_t SYSCTL_CFG_VCO_M = 0x7;
constexpr uint32_t SYSCTL_CFG_VCO_320 = 0xF0000000 | (0u << SYSCTL_CFG_VCO_S);
constexpr uint32_t SYSCTL_CFG_VCO_480 = 0xF0000000 | (1u << SYSCTL_CFG_VCO_S);

// KX4420: the 400 MHz PLL output divided by `divisor`, through clock
// configuration register 2.
constexpr uint32_t sysctl_sysdiv400(uint32_t divisor) {
  return SYSCTL_RCC2_USERCC2 | SYSCTL_RCC2_DIV400 | ((divisor - 1) * SYSCTL_RCC2_SYSDIV2LSB);
}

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
