// System-control registers only the KX4420 has: the two clock
// configuration registers, offsets from SYSCTL_BASE, with their fields.
#pragma once

#include <stdint.h>

constexpr uint32_t SYSCTL_O_RCC = 0x060;   // clock configuration
constexpr uint32_t SYSCTL_O_RCC2 = 0x070;  // clock configuration 2

// RCC
constexpr uint32_t SYSCTL_RCC_MOSCDIS = 0x00000001;   // main oscillator disabled
constexpr uint32_t SYSCTL_RCC_OSCSRC_M = 0x00000030;  // 0 main, 1 internal 16 MHz, 2 internal / 4, 3 30 kHz
constexpr uint32_t SYSCTL_RCC_OSCSRC_S = 4;
constexpr uint32_t SYSCTL_RCC_XTAL_M = 0x000007C0;  // crystal code
constexpr uint32_t SYSCTL_RCC_XTAL_S = 6;
constexpr uint32_t SYSCTL_RCC_BYPASS = 0x00000800;     // PLL bypassed
constexpr uint32_t SYSCTL_RCC_PWRDN = 0x00002000;      // PLL powered down
constexpr uint32_t SYSCTL_RCC_USESYSDIV = 0x00400000;  // system clock divided
constexpr uint32_t SYSCTL_RCC_SYSDIV_M = 0x07800000;
constexpr uint32_t SYSCTL_RCC_SYSDIV_S = 23;
// At reset: main oscillator off, the internal 16 MHz oscillator, PLL
// bypassed and powered down, no divider. Only the bits of SYSCTL_RCC_BITS
// take writes; the others keep their reset value.
constexpr uint32_t SYSCTL_RCC_RESET = 0x078E3AD1;
constexpr uint32_t SYSCTL_RCC_BITS = 0x0FDE2FF1;

// RCC2
constexpr uint32_t SYSCTL_RCC2_OSCSRC2_M = 0x00000070;  // RCC's sources, and 7: 32.768 kHz
constexpr uint32_t SYSCTL_RCC2_OSCSRC2_S = 4;
constexpr uint32_t SYSCTL_RCC2_BYPASS2 = 0x00000800;
constexpr uint32_t SYSCTL_RCC2_PWRDN2 = 0x00002000;
constexpr uint32_t SYSCTL_RCC2_SYSDIV2LSB = 0x00400000;  // low divider bit in 400 MHz mode
constexpr uint32_t SYSCTL_RCC2_SYSDIV2_M = 0x1F800000;
constexpr uint32_t SYSCTL_RCC2_SYSDIV2_S = 23;
constexpr uint32_t SYSCTL_RCC2_DIV400 = 0x40000000;   // divide the 400 MHz PLL output
constexpr uint32_t SYSCTL_RCC2_USERCC2 = 0x80000000;  // RCC2 overrides RCC
// At reset RCC2 is not in use.
constexpr uint32_t SYSCTL_RCC2_RESET = 0x07C06810;
constexpr uint32_t SYSCTL_RCC2_BITS = 0xDFC06870;
// Oscillator codes of the source fields (RCC's are the first four).
constexpr uint32_t SYSCTL_RCC2_SRC_MOSC = 0;
constexpr uint32_t SYSCTL_RCC2_SRC_PIOSC = 1;
constexpr uint32_t SYSCTL_RCC2_SRC_PIOSC4 = 2;
constexpr uint32_t SYSCTL_RCC2_SRC_LFIOSC = 3;
constexpr uint32_t SYSCTL_RCC2_SRC_RTCOSC = 7;
