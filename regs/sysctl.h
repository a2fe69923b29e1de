// System-control registers (block at 0x400FE000), in register-map order.
#pragma once

#include <stdint.h>

namespace sysctl {

constexpr uint32_t BASE = 0x400FE000;

constexpr uint32_t DID0 = BASE + 0x000;      // device identification 0
constexpr uint32_t RIS = BASE + 0x050;       // raw interrupt status
constexpr uint32_t GPIOHBCTL = BASE + 0x06C; // GPIO bus select: bit n = port n on the fast bus
constexpr uint32_t MOSCCTL = BASE + 0x07C;   // main oscillator control
constexpr uint32_t RSCLKCFG = BASE + 0x0B0;  // run-mode clock configuration
constexpr uint32_t MEMTIM0 = BASE + 0x0C0;   // memory timing
constexpr uint32_t PLLFREQ0 = BASE + 0x160;
constexpr uint32_t PLLFREQ1 = BASE + 0x164;
constexpr uint32_t PLLSTAT = BASE + 0x168;
constexpr uint32_t RCGC_BASE = BASE + 0x600; // run-mode clock gating, + group offset
constexpr uint32_t PR_BASE = BASE + 0xA00;   // peripheral ready, + group offset
constexpr uint32_t PP_BASE = BASE + 0x300;   // peripheral present, + group offset

// DID0: identification version (30:28) and device class (23:16).
constexpr uint32_t DID0_CLASS_MASK = 0x70FF0000;
constexpr uint32_t DID0_CLASS_KX4420 = 0x10050000;
constexpr uint32_t DID0_CLASS_KX5810 = 0x100A0000;

// RIS
constexpr uint32_t RIS_MOSCPUP = 0x00000100;  // main oscillator powered up

// MOSCCTL: bits 4:2 set by the clock function
constexpr uint32_t MOSCCTL_FIELD = 0x0000001C;
constexpr uint32_t MOSCCTL_RUN = 0x00000010;

// RSCLKCFG
constexpr uint32_t RSCLKCFG_MEMTIMU = 0x80000000;   // apply the memory timing
constexpr uint32_t RSCLKCFG_NEWFREQ = 0x40000000;   // apply new PLL settings
constexpr uint32_t RSCLKCFG_USEPLL = 0x10000000;
constexpr uint32_t RSCLKCFG_PLLSRC_M = 0x0F000000;
constexpr uint32_t RSCLKCFG_OSCSRC_M = 0x00F00000;
constexpr uint32_t RSCLKCFG_OSYSDIV_S = 10;
constexpr uint32_t RSCLKCFG_PSYSDIV_M = 0x000003FF;

// PLLFREQ0
constexpr uint32_t PLLFREQ0_MINT_M = 0x000003FF;
constexpr uint32_t PLLFREQ0_MFRAC_M = 0x000FFC00;
constexpr uint32_t PLLFREQ0_MFRAC_S = 10;
constexpr uint32_t PLLFREQ0_PLLPWR = 0x00800000;

// PLLFREQ1
constexpr uint32_t PLLFREQ1_N_M = 0x0000001F;
constexpr uint32_t PLLFREQ1_Q_M = 0x00001F00;
constexpr uint32_t PLLFREQ1_Q_S = 8;

// PLLSTAT
constexpr uint32_t PLLSTAT_LOCK = 0x00000001;

}  // namespace sysctl
