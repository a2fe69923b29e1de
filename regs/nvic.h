// Nested vectored interrupt controller: offsets from NVIC_BASE, one bit (or
// one priority byte) per peripheral interrupt, 32 interrupts a word.
#pragma once

#include <stdint.h>

constexpr uint32_t NVIC_BASE = 0xE000E100;

constexpr uint32_t NVIC_O_ISER = 0x000;  // set-enable, + 4 per 32 interrupts
constexpr uint32_t NVIC_O_ICER = 0x080;  // clear-enable
constexpr uint32_t NVIC_O_ISPR = 0x100;  // set-pending
constexpr uint32_t NVIC_O_ICPR = 0x180;  // clear-pending
constexpr uint32_t NVIC_O_IABR = 0x200;  // active (read only)
constexpr uint32_t NVIC_O_IPR = 0x300;   // priority, one byte per interrupt
constexpr uint32_t NVIC_O_STIR = 0xE00;  // software trigger: write an interrupt's IRQ number

constexpr uint32_t NVIC_BANK_BYTES = 0x40;  // room of each bit bank: 16 words
constexpr uint32_t NVIC_IPR_BYTES = 0x1F0;  // room of the priority bytes

// STIR: the IRQ number to pend.
constexpr uint32_t NVIC_STIR_INTID_M = 0x000001FF;

// Priorities: the parts implement the top 3 bits of each priority byte.
constexpr uint32_t NVIC_PRIORITY_BITS = 3;
constexpr uint8_t NVIC_PRIORITY_MASK = 0xE0;
