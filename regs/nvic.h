// Core peripheral registers: NVIC, SCB and SysTick (private peripheral bus).
#pragma once

#include <stdint.h>

namespace nvic {

constexpr uint32_t SYSTICK_CTRL = 0xE000E010;   // SysTick control and status
constexpr uint32_t SYSTICK_RELOAD = 0xE000E014;
constexpr uint32_t SYSTICK_CURRENT = 0xE000E018;
constexpr uint32_t EN0 = 0xE000E100;            // interrupt set-enable 0..4
constexpr uint32_t PEND0 = 0xE000E200;          // interrupt set-pending
constexpr uint32_t PRI0 = 0xE000E400;           // interrupt priority bytes
constexpr uint32_t INT_CTRL = 0xE000ED04;       // interrupt control and state
constexpr uint32_t VTABLE = 0xE000ED08;         // vector table offset
constexpr uint32_t SYS_PRI1 = 0xE000ED18;       // system handler priority bytes 4..15
constexpr uint32_t SYS_PRI3 = 0xE000ED20;
constexpr uint32_t SYS_HND_CTRL = 0xE000ED24;   // system handler control and state
constexpr uint32_t CPAC = 0xE000ED88;           // coprocessor access control
constexpr uint32_t FPCC = 0xE000EF34;           // floating-point context control

constexpr uint32_t SYSTICK_CTRL_INTEN = 0x00000002;
constexpr uint32_t INT_CTRL_PEND_SV = 0x10000000;
constexpr uint32_t SYS_HND_CTRL_MEM = 0x00010000;
constexpr uint32_t SYS_HND_CTRL_BUS = 0x00020000;
constexpr uint32_t SYS_HND_CTRL_USAGE = 0x00040000;
constexpr uint32_t CPAC_FULL_ACCESS = 0x00F00000;  // CP10 and CP11

}  // namespace nvic
