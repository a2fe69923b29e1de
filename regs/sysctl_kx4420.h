// System-control registers of the KX4420 that the KX5810 does not have: the
// interrupt clear register and the two clock configuration registers, in
// register-map order. The registers both parts share are in hw_sysctl.h.
#pragma once

#include <stdint.h>

#include "regs/sysctl.h"

namespace sysctl_kx4420 {

constexpr uint32_t IMC = sysctl::BASE + 0x054;   // interrupt mask
constexpr uint32_t MISC = sysctl::BASE + 0x058;  // masked status; write 1 to clear a RIS flag
constexpr uint32_t RCC = sysctl::BASE + 0x060;   // clock configuration
constexpr uint32_t RCC2 = sysctl::BASE + 0x070;  // clock configuration 2

// RIS / MISC flags
constexpr uint32_t INT_PLLL = 0x00000040;    // PLL locked
constexpr uint32_t INT_MOSCPUP = 0x00000100;  // main oscillator powered up

// RCC
constexpr uint32_t RCC_MOSCDIS = 0x00000001;   // main oscillator disabled
constexpr uint32_t RCC_OSCSRC_M = 0x00000030;  // 0 main, 1 internal 16 MHz, 2 internal / 4, 3 30 kHz
constexpr uint32_t RCC_OSCSRC_S = 4;
constexpr uint32_t RCC_XTAL_M = 0x000007C0;    // crystal code
constexpr uint32_t RCC_XTAL_S = 6;
constexpr uint32_t RCC_BYPASS = 0x00000800;    // PLL bypassed
constexpr uint32_t RCC_PWRDN = 0x00002000;     // PLL powered down
constexpr uint32_t RCC_USESYSDIV = 0x00400000; // system clock divided
constexpr uint32_t RCC_SYSDIV_M = 0x07800000;
constexpr uint32_t RCC_SYSDIV_S = 23;

// RCC2
constexpr uint32_t RCC2_OSCSRC2_M = 0x00000070;  // RCC's sources, and 7: 32.768 kHz
constexpr uint32_t RCC2_OSCSRC2_S = 4;
constexpr uint32_t RCC2_BYPASS2 = 0x00000800;
constexpr uint32_t RCC2_PWRDN2 = 0x00002000;
constexpr uint32_t RCC2_SYSDIV2LSB = 0x00400000;  // low divider bit in 400 MHz mode
constexpr uint32_t RCC2_SYSDIV2_M = 0x1F800000;
constexpr uint32_t RCC2_SYSDIV2_S = 23;
constexpr uint32_t RCC2_DIV400 = 0x40000000;      // divide the 400 MHz PLL output
constexpr uint32_t RCC2_USERCC2 = 0x80000000;     // RCC2 overrides RCC

}  // namespace sysctl_kx4420
