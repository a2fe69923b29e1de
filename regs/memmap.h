// The memory map of both parts: regions, peripheral bases, interrupt
// numbers and the peripheral identifiers that name a block's clock gate.
// What only one part has is marked so; everything else both parts share.
#pragma once

#include <stdint.h>

#include "regs/sysctl.h"

// ---- regions ---------------------------------------------------------------
constexpr uint32_t FLASH_BASE = 0x00000000;
constexpr uint32_t ROM_BASE = 0x01000000;  // the on-chip ROM's routines (regs/rom.h)
constexpr uint32_t ROM_SIZE = 0x00010000;
constexpr uint32_t SRAM_BASE = 0x20000000;
constexpr uint32_t SRAM_BITBAND_BASE = 0x22000000;  // one word per bit of the first 1 MB of SRAM
constexpr uint32_t PERIPH_BASE = 0x40000000;
constexpr uint32_t PERIPH_BITBAND_BASE = 0x42000000;  // one word per bit of the first 1 MB of peripherals
constexpr uint32_t BITBAND_SPAN = 0x00100000;         // bytes a bit-band alias covers
// The alias word of bit `bit` of the word at `addr` (in SRAM or the
// peripherals): one store there sets or clears just that bit.
static_assert(SRAM_BITBAND_BASE - SRAM_BASE == PERIPH_BITBAND_BASE - PERIPH_BASE);
constexpr uint32_t bitband_alias(uint32_t addr, uint32_t bit) {
  return (addr & 0xF0000000) | (SRAM_BITBAND_BASE - SRAM_BASE) | ((addr & (BITBAND_SPAN - 1)) << 5) | (bit << 2);
}
constexpr uint32_t SCS_BASE = 0xE000E000;           // the core's system control space
constexpr uint32_t PERIPH_BLOCK_SIZE = 0x00001000;  // the registers of one peripheral

// ---- peripheral bases --------------------------------------------------------
constexpr uint32_t SYSCTL_BASE = 0x400FE000;
constexpr uint32_t TIMER0_BASE = 0x40030000;
constexpr uint32_t UART0_BASE = 0x4000C000;
constexpr uint32_t UART1_BASE = 0x4000D000;
constexpr uint32_t UART2_BASE = 0x4000E000;
constexpr uint32_t ADC0_BASE = 0x40038000;

// GPIO ports: the address on the peripheral bus, and on the fast bus. Ports
// K to Q (KX5810 only) answer on one address.
constexpr uint32_t GPIO_PORTA_BASE = 0x40004000, GPIO_PORTA_AHB_BASE = 0x40058000;
constexpr uint32_t GPIO_PORTB_BASE = 0x40005000, GPIO_PORTB_AHB_BASE = 0x40059000;
constexpr uint32_t GPIO_PORTC_BASE = 0x40006000, GPIO_PORTC_AHB_BASE = 0x4005A000;
constexpr uint32_t GPIO_PORTD_BASE = 0x40007000, GPIO_PORTD_AHB_BASE = 0x4005B000;
constexpr uint32_t GPIO_PORTE_BASE = 0x40024000, GPIO_PORTE_AHB_BASE = 0x4005C000;
constexpr uint32_t GPIO_PORTF_BASE = 0x40025000, GPIO_PORTF_AHB_BASE = 0x4005D000;
constexpr uint32_t GPIO_PORTG_BASE = 0x40026000, GPIO_PORTG_AHB_BASE = 0x4005E000;  // KX5810 only
constexpr uint32_t GPIO_PORTH_BASE = 0x40027000, GPIO_PORTH_AHB_BASE = 0x4005F000;  // KX5810 only
constexpr uint32_t GPIO_PORTJ_BASE = 0x4003D000, GPIO_PORTJ_AHB_BASE = 0x40060000;  // KX5810 only
constexpr uint32_t GPIO_PORTK_BASE = 0x40061000;
constexpr uint32_t GPIO_PORTL_BASE = 0x40062000;
constexpr uint32_t GPIO_PORTM_BASE = 0x40063000;
constexpr uint32_t GPIO_PORTN_BASE = 0x40064000;
constexpr uint32_t GPIO_PORTP_BASE = 0x40065000;
constexpr uint32_t GPIO_PORTQ_BASE = 0x40066000;
// Ports R to T: rows of the GPIO driver's address table; neither part has them.
constexpr uint32_t GPIO_PORTR_BASE = 0x40067000;
constexpr uint32_t GPIO_PORTS_BASE = 0x40068000;
constexpr uint32_t GPIO_PORTT_BASE = 0x40069000;

// Port index: the port's bit in the GPIO bus select register and in its
// peripheral identifier, and its pair of addresses in the GPIO driver's table.
constexpr uint32_t GPIO_PORTA_INDEX = 0, GPIO_PORTB_INDEX = 1, GPIO_PORTC_INDEX = 2, GPIO_PORTD_INDEX = 3;
constexpr uint32_t GPIO_PORTE_INDEX = 4, GPIO_PORTF_INDEX = 5, GPIO_PORTG_INDEX = 6, GPIO_PORTH_INDEX = 7;
constexpr uint32_t GPIO_PORTJ_INDEX = 8, GPIO_PORTK_INDEX = 9, GPIO_PORTL_INDEX = 10, GPIO_PORTM_INDEX = 11;
constexpr uint32_t GPIO_PORTN_INDEX = 12, GPIO_PORTP_INDEX = 13, GPIO_PORTQ_INDEX = 14;

// ---- interrupt numbers: vector-table entries, 16 + the peripheral's IRQ -------
constexpr uint32_t INT_IRQ0 = 16;
constexpr uint32_t INT_GPIOA = 16, INT_GPIOB = 17, INT_GPIOC = 18, INT_GPIOD = 19, INT_GPIOE = 20;
constexpr uint32_t INT_UART0 = 21;
constexpr uint32_t INT_ADC0SS0 = 30, INT_ADC0SS1 = 31, INT_ADC0SS2 = 32, INT_ADC0SS3 = 33;
constexpr uint32_t INT_TIMER0A = 35, INT_TIMER0B = 36;
constexpr uint32_t INT_GPIOF = 46;
// KX5810 only
constexpr uint32_t INT_GPIOG = 47, INT_GPIOH = 48, INT_GPIOJ = 67, INT_GPIOK = 68, INT_GPIOL = 69;
constexpr uint32_t INT_GPIOM = 88, INT_GPION = 89, INT_GPIOP0 = 92, INT_GPIOQ0 = 100;

// Peripheral interrupts and vector-table entries of each part.
constexpr uint32_t KX5810_IRQ_COUNT = 112, KX5810_VECTOR_COUNT = INT_IRQ0 + KX5810_IRQ_COUNT;
constexpr uint32_t KX4420_IRQ_COUNT = 139, KX4420_VECTOR_COUNT = INT_IRQ0 + KX4420_IRQ_COUNT;

// ---- peripheral identifiers: clock gate, readiness, presence -------------------
constexpr uint32_t SYSCTL_PERIPH_TIMER0 = sysctl_periph(SYSCTL_GROUP_TIMER, 0);
constexpr uint32_t SYSCTL_PERIPH_GPIOA = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTA_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOB = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTB_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOC = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTC_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOD = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTD_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOE = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTE_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOF = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTF_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOG = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTG_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOH = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTH_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOJ = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTJ_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOK = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTK_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOL = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTL_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOM = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTM_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPION = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTN_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOP = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTP_INDEX);
constexpr uint32_t SYSCTL_PERIPH_GPIOQ = sysctl_periph(SYSCTL_GROUP_GPIO, GPIO_PORTQ_INDEX);
constexpr uint32_t SYSCTL_PERIPH_UART0 = sysctl_periph(SYSCTL_GROUP_UART, 0);
constexpr uint32_t SYSCTL_PERIPH_UART1 = sysctl_periph(SYSCTL_GROUP_UART, 1);
constexpr uint32_t SYSCTL_PERIPH_UART2 = sysctl_periph(SYSCTL_GROUP_UART, 2);
constexpr uint32_t SYSCTL_PERIPH_ADC0 = sysctl_periph(SYSCTL_GROUP_ADC, 0);

// ---- pin functions (KX5810): the port-control number that routes a
// peripheral's signal to its pin -----------------------------------------------
constexpr uint32_t GPIO_PCTL_PA1_U0TX = 1;    // UART0 transmit
constexpr uint32_t GPIO_PCTL_PL4_T0CCP0 = 3;  // timer 0, subtimer A output
constexpr uint32_t GPIO_PCTL_PL5_T0CCP1 = 3;  // timer 0, subtimer B output
// ADC inputs AIN0-AIN3 are the analog function of PE3, PE2, PE1, PE0.
