// System control block of the core: offsets from SCB_BASE, with their
// fields. The interrupt controller type register sits just before the
// block, at SCS_BASE + SCB_ICTR.
#pragma once

#include <stdint.h>

constexpr uint32_t SCB_BASE = 0xE000ED00;
constexpr uint32_t SCB_ICTR = 0x004;  // interrupt controller type, an offset from SCS_BASE

constexpr uint32_t SCB_O_CPUID = 0x000;
constexpr uint32_t SCB_O_ICSR = 0x004;   // interrupt control and state
constexpr uint32_t SCB_O_VTOR = 0x008;   // vector table offset
constexpr uint32_t SCB_O_AIRCR = 0x00C;  // application interrupt and reset control
constexpr uint32_t SCB_O_SCR = 0x010;    // system control
constexpr uint32_t SCB_O_CCR = 0x014;    // configuration and control
constexpr uint32_t SCB_O_SHPR1 = 0x018;  // system handler priority bytes of exceptions 4-7
constexpr uint32_t SCB_O_SHPR2 = 0x01C;  // 8-11
constexpr uint32_t SCB_O_SHPR3 = 0x020;  // 12-15
constexpr uint32_t SCB_O_SHCSR = 0x024;  // system handler control and state
constexpr uint32_t SCB_O_CFSR = 0x028;   // configurable fault status
constexpr uint32_t SCB_O_HFSR = 0x02C;   // hard fault status
constexpr uint32_t SCB_O_CPACR = 0x088;  // coprocessor access control

// CPUID of a Cortex-M4 r0p1.
constexpr uint32_t SCB_CPUID_CORTEX_M4 = 0x410FC241;

// ICSR
constexpr uint32_t SCB_ICSR_NMIPENDSET = 0x80000000;
constexpr uint32_t SCB_ICSR_PENDSVSET = 0x10000000;
constexpr uint32_t SCB_ICSR_PENDSVCLR = 0x08000000;
constexpr uint32_t SCB_ICSR_PENDSTSET = 0x04000000;
constexpr uint32_t SCB_ICSR_PENDSTCLR = 0x02000000;
constexpr uint32_t SCB_ICSR_ISRPENDING = 0x00400000;
constexpr uint32_t SCB_ICSR_VECTPENDING_S = 12;
constexpr uint32_t SCB_ICSR_RETTOBASE = 0x00000800;
constexpr uint32_t SCB_ICSR_VECTACTIVE_M = 0x000001FF;

// CCR: reset value, stack alignment on exception entry.
constexpr uint32_t SCB_CCR_STKALIGN = 0x00000200;

// SHPR3: the SysTick and PendSV priority bytes.
constexpr uint32_t SCB_SHPR3_SYSTICK_S = 24;
constexpr uint32_t SCB_SHPR3_PENDSV_S = 16;

// SHCSR: the configurable faults enabled one by one.
constexpr uint32_t SCB_SHCSR_MEMFAULTENA = 0x00010000;
constexpr uint32_t SCB_SHCSR_BUSFAULTENA = 0x00020000;
constexpr uint32_t SCB_SHCSR_USGFAULTENA = 0x00040000;

// CPACR: full access to the floating-point unit (coprocessors 10 and 11).
constexpr uint32_t SCB_CPACR_FPU_FULL = 0x00F00000;

// Exception numbers of the core.
constexpr uint32_t EXC_RESET = 1, EXC_NMI = 2, EXC_HARDFAULT = 3, EXC_MEMMANAGE = 4, EXC_BUSFAULT = 5,
                   EXC_USAGEFAULT = 6, EXC_SVCALL = 11, EXC_DEBUGMON = 12, EXC_PENDSV = 14, EXC_SYSTICK = 15;
