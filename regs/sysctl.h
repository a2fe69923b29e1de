// System-control registers: offsets from SYSCTL_BASE (regs/memmap.h), in
// register-map order, with their fields. The registers only the KX4420 has
// are in regs/sysctl_kx4420.h.
#pragma once

#include <stdint.h>

constexpr uint32_t SYSCTL_O_DID0 = 0x000;       // device identification 0
constexpr uint32_t SYSCTL_O_DID1 = 0x004;       // device identification 1
constexpr uint32_t SYSCTL_O_RIS = 0x050;        // raw interrupt status
constexpr uint32_t SYSCTL_O_IMC = 0x054;        // interrupt mask (KX4420)
constexpr uint32_t SYSCTL_O_MISC = 0x058;       // masked status; write 1 to clear a RIS flag
constexpr uint32_t SYSCTL_O_GPIOHBCTL = 0x06C;  // GPIO bus select: bit n = port n on the fast bus
constexpr uint32_t SYSCTL_O_MOSCCTL = 0x07C;    // main oscillator control (KX5810)
constexpr uint32_t SYSCTL_O_RSCLKCFG = 0x0B0;   // run-mode clock configuration (KX5810)
constexpr uint32_t SYSCTL_O_MEMTIM0 = 0x0C0;    // memory timing (KX5810)
constexpr uint32_t SYSCTL_O_PLLFREQ0 = 0x160;   // PLL multiplier (KX5810)
constexpr uint32_t SYSCTL_O_PLLFREQ1 = 0x164;   // PLL dividers (KX5810)
constexpr uint32_t SYSCTL_O_PLLSTAT = 0x168;    // PLL status
constexpr uint32_t SYSCTL_O_PP = 0x300;         // peripheral present, + group offset
constexpr uint32_t SYSCTL_O_RCGC = 0x600;       // run-mode clock gating, + group offset
constexpr uint32_t SYSCTL_O_PR = 0xA00;         // peripheral ready, + group offset

// Peripheral groups: the offset of a group's register in the PP, RCGC and
// PR banks. A peripheral identifier is 0xF0000000 | group << 8 | bit.
constexpr uint32_t SYSCTL_GROUP_COUNT = 64;  // group registers at +0 ... +0xFC of each bank
constexpr uint32_t SYSCTL_GROUP_WATCHDOG = 0x00;
constexpr uint32_t SYSCTL_GROUP_TIMER = 0x04;
constexpr uint32_t SYSCTL_GROUP_GPIO = 0x08;
constexpr uint32_t SYSCTL_GROUP_DMA = 0x0C;
constexpr uint32_t SYSCTL_GROUP_HIBERNATION = 0x14;
constexpr uint32_t SYSCTL_GROUP_UART = 0x18;
constexpr uint32_t SYSCTL_GROUP_SSI = 0x1C;
constexpr uint32_t SYSCTL_GROUP_I2C = 0x20;
constexpr uint32_t SYSCTL_GROUP_USB = 0x28;
constexpr uint32_t SYSCTL_GROUP_CAN = 0x34;
constexpr uint32_t SYSCTL_GROUP_ADC = 0x38;
constexpr uint32_t SYSCTL_GROUP_COMPARATOR = 0x3C;
constexpr uint32_t SYSCTL_GROUP_PWM = 0x40;
constexpr uint32_t SYSCTL_GROUP_QEI = 0x44;
constexpr uint32_t SYSCTL_GROUP_EEPROM = 0x58;
constexpr uint32_t SYSCTL_GROUP_WIDE_TIMER = 0x5C;  // KX4420

constexpr uint32_t SYSCTL_PERIPH_TAG = 0xF0000000;
constexpr uint32_t sysctl_periph(uint32_t group, uint32_t bit) { return SYSCTL_PERIPH_TAG | group << 8 | bit; }
constexpr uint32_t sysctl_periph_group(uint32_t periph) { return (periph >> 8) & 0xFF; }
constexpr uint32_t sysctl_periph_bit(uint32_t periph) { return periph & 0x1F; }

// DID0: identification version (30:28) and device class (23:16).
constexpr uint32_t SYSCTL_DID0_CLASS_M = 0x70FF0000;
constexpr uint32_t SYSCTL_DID0_CLASS_KX4420 = 0x10050000;
constexpr uint32_t SYSCTL_DID0_CLASS_KX5810 = 0x100A0000;

// RIS / MISC
constexpr uint32_t SYSCTL_INT_PLLL = 0x00000040;     // PLL locked (KX4420)
constexpr uint32_t SYSCTL_INT_MOSCPUP = 0x00000100;  // main oscillator powered up

// MOSCCTL (KX5810): the clock function clears bits 4:2, then sets OSCRNG.
constexpr uint32_t SYSCTL_MOSCCTL_PWRDN = 0x00000004;   // oscillator powered down
constexpr uint32_t SYSCTL_MOSCCTL_NOXTAL = 0x00000008;  // no crystal attached
constexpr uint32_t SYSCTL_MOSCCTL_OSCRNG = 0x00000010;  // crystal above 10 MHz
constexpr uint32_t SYSCTL_MOSCCTL_FIELD = 0x0000001C;
constexpr uint32_t SYSCTL_MOSCCTL_RESET = SYSCTL_MOSCCTL_PWRDN | SYSCTL_MOSCCTL_NOXTAL;

// RSCLKCFG (KX5810)
constexpr uint32_t SYSCTL_RSCLKCFG_MEMTIMU = 0x80000000;  // apply the memory timing; reads 0
constexpr uint32_t SYSCTL_RSCLKCFG_NEWFREQ = 0x40000000;  // apply new PLL settings; reads 0
constexpr uint32_t SYSCTL_RSCLKCFG_USEPLL = 0x10000000;
constexpr uint32_t SYSCTL_RSCLKCFG_PLLSRC_M = 0x0F000000;
constexpr uint32_t SYSCTL_RSCLKCFG_PLLSRC_S = 24;
constexpr uint32_t SYSCTL_RSCLKCFG_OSCSRC_M = 0x00F00000;
constexpr uint32_t SYSCTL_RSCLKCFG_OSCSRC_S = 20;
constexpr uint32_t SYSCTL_RSCLKCFG_OSYSDIV_M = 0x000FFC00;
constexpr uint32_t SYSCTL_RSCLKCFG_OSYSDIV_S = 10;
constexpr uint32_t SYSCTL_RSCLKCFG_PSYSDIV_M = 0x000003FF;
// Oscillator codes of the source fields
constexpr uint32_t SYSCTL_RSCLKCFG_SRC_PIOSC = 0;
constexpr uint32_t SYSCTL_RSCLKCFG_SRC_LFIOSC = 2;
constexpr uint32_t SYSCTL_RSCLKCFG_SRC_MOSC = 3;
constexpr uint32_t SYSCTL_RSCLKCFG_SRC_RTCOSC = 4;

// PLLFREQ0 (KX5810)
constexpr uint32_t SYSCTL_PLLFREQ0_MINT_M = 0x000003FF;
constexpr uint32_t SYSCTL_PLLFREQ0_MFRAC_M = 0x000FFC00;
constexpr uint32_t SYSCTL_PLLFREQ0_MFRAC_S = 10;
constexpr uint32_t SYSCTL_PLLFREQ0_PLLPWR = 0x00800000;

// PLLFREQ1 (KX5810)
constexpr uint32_t SYSCTL_PLLFREQ1_N_M = 0x0000001F;
constexpr uint32_t SYSCTL_PLLFREQ1_Q_M = 0x00001F00;
constexpr uint32_t SYSCTL_PLLFREQ1_Q_S = 8;

// PLLSTAT
constexpr uint32_t SYSCTL_PLLSTAT_LOCK = 0x00000001;

// The internal oscillator both parts have; the console's baud clock. Its
// quarter is the core's SysTick reference clock (and a KX4420 clock source).
constexpr uint32_t SYSCTL_PIOSC_HZ = 16000000;
constexpr uint32_t SYSCTL_PIOSC_DIV4_HZ = SYSCTL_PIOSC_HZ / 4;
// The low-frequency internal oscillator, and the 32.768 kHz oscillator of
// the real-time clock (hibernation module).
constexpr uint32_t SYSCTL_LFIOSC_HZ = 30000;
constexpr uint32_t SYSCTL_RTCOSC_HZ = 32768;
