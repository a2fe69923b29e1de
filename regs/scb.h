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
constexpr uint32_t SCB_ICSR_VECTPENDING_M = 0x001FF000;
constexpr uint32_t SCB_ICSR_VECTPENDING_S = 12;
constexpr uint32_t SCB_ICSR_RETTOBASE = 0x00000800;
constexpr uint32_t SCB_ICSR_VECTACTIVE_M = 0x000001FF;

// VTOR: the table's address, in steps of 128 bytes.
constexpr uint32_t SCB_VTOR_TBLOFF_M = 0xFFFFFF80;

// AIRCR: a write takes effect only with the key in the top half; reads show
// the key's complement there.
constexpr uint32_t SCB_AIRCR_VECTKEY_M = 0xFFFF0000;
constexpr uint32_t SCB_AIRCR_VECTKEY = 0x05FA0000;
constexpr uint32_t SCB_AIRCR_VECTKEYSTAT = 0xFA050000;
constexpr uint32_t SCB_AIRCR_PRIGROUP_M = 0x00000700;

// SCR
constexpr uint32_t SCB_SCR_SEVONPEND = 0x00000010;
constexpr uint32_t SCB_SCR_SLEEPDEEP = 0x00000004;
constexpr uint32_t SCB_SCR_SLEEPONEXIT = 0x00000002;

// CCR; stack alignment on exception entry is on at reset.
constexpr uint32_t SCB_CCR_STKALIGN = 0x00000200;
constexpr uint32_t SCB_CCR_BFHFNMIGN = 0x00000100;
constexpr uint32_t SCB_CCR_DIV0TRP = 0x00000010;
constexpr uint32_t SCB_CCR_UNALIGNTRP = 0x00000008;
constexpr uint32_t SCB_CCR_USERSETMPEND = 0x00000002;
constexpr uint32_t SCB_CCR_NONBASETHRDENA = 0x00000001;
constexpr uint32_t SCB_CCR_RESET = SCB_CCR_STKALIGN;

// SHPR3: the SysTick and PendSV priority bytes.
constexpr uint32_t SCB_SHPR3_SYSTICK_S = 24;
constexpr uint32_t SCB_SHPR3_PENDSV_S = 16;

// SHCSR: the configurable faults enabled one by one.
constexpr uint32_t SCB_SHCSR_MEMFAULTENA = 0x00010000;
constexpr uint32_t SCB_SHCSR_BUSFAULTENA = 0x00020000;
constexpr uint32_t SCB_SHCSR_USGFAULTENA = 0x00040000;
// SHCSR: the system handlers active now (read only).
constexpr uint32_t SCB_SHCSR_SYSTICKACT = 0x00000800;
constexpr uint32_t SCB_SHCSR_PENDSVACT = 0x00000400;
constexpr uint32_t SCB_SHCSR_SVCALLACT = 0x00000080;
constexpr uint32_t SCB_SHCSR_USGFAULTACT = 0x00000008;
constexpr uint32_t SCB_SHCSR_BUSFAULTACT = 0x00000002;
constexpr uint32_t SCB_SHCSR_MEMFAULTACT = 0x00000001;

// CPACR: the access fields of coprocessors 10 and 11 (the floating-point
// unit), the only ones implemented; all ones is full access.
constexpr uint32_t SCB_CPACR_FPU_FULL = 0x00F00000;
constexpr uint32_t SCB_CPACR_FPU_M = 0x00F00000;

// Exception numbers of the core.
constexpr uint32_t EXC_RESET = 1, EXC_NMI = 2, EXC_HARDFAULT = 3, EXC_MEMMANAGE = 4, EXC_BUSFAULT = 5,
                   EXC_USAGEFAULT = 6, EXC_SVCALL = 11, EXC_DEBUGMON = 12, EXC_PENDSV = 14, EXC_SYSTICK = 15;
