// UART registers: offsets from a UART's base (regs/memmap.h), in register-map order, and
// their fields.
#pragma once

#include <stdint.h>

constexpr uint32_t UART_O_DR = 0x000;    // data: write queues a character
constexpr uint32_t UART_O_ECR = 0x004;   // receive status; write: clear the error flags
constexpr uint32_t UART_O_FR = 0x018;    // flags (read only)
constexpr uint32_t UART_O_IBRD = 0x024;  // baud divisor, integer part
constexpr uint32_t UART_O_FBRD = 0x028;  // baud divisor, fraction in 1/64
constexpr uint32_t UART_O_LCRH = 0x02C;  // line control
constexpr uint32_t UART_O_CTL = 0x030;   // control
constexpr uint32_t UART_O_CC = 0xFC8;    // baud clock source

// DR
constexpr uint32_t UART_DR_DATA_M = 0x0FF;

// FR
constexpr uint32_t UART_FR_BUSY = 0x008;  // a character is being sent or waits
constexpr uint32_t UART_FR_RXFE = 0x010;  // receive FIFO empty
constexpr uint32_t UART_FR_TXFF = 0x020;  // transmit FIFO full
constexpr uint32_t UART_FR_TXFE = 0x080;  // transmit FIFO empty

// IBRD
constexpr uint32_t UART_IBRD_DIVINT_M = 0xFFFF;

// FBRD
constexpr uint32_t UART_FBRD_DIVFRAC_M = 0x3F;
constexpr uint32_t UART_FBRD_DIVFRAC_BITS = 6;

// LCRH
constexpr uint32_t UART_LCRH_M = 0x0FF;
constexpr uint32_t UART_LCRH_BRK = 0x01;     // send break
constexpr uint32_t UART_LCRH_PEN = 0x02;     // parity bit sent
constexpr uint32_t UART_LCRH_EPS = 0x04;     // even parity
constexpr uint32_t UART_LCRH_STP2 = 0x08;    // two stop bits
constexpr uint32_t UART_LCRH_FEN = 0x10;     // FIFOs enabled
constexpr uint32_t UART_LCRH_WLEN_M = 0x60;  // word length: 5 + field
constexpr uint32_t UART_LCRH_WLEN_7 = 0x40;
constexpr uint32_t UART_LCRH_WLEN_S = 5;
constexpr uint32_t UART_LCRH_WLEN_8 = 0x60;
constexpr uint32_t UART_LCRH_SPS = 0x80;  // stick parity

// CTL
constexpr uint32_t UART_CTL_M = 0xFFFF;
constexpr uint32_t UART_CTL_UARTEN = 0x001;  // UART enabled
constexpr uint32_t UART_CTL_TXE = 0x100;     // transmitter enabled
constexpr uint32_t UART_CTL_RXE = 0x200;     // receiver enabled

// CC
constexpr uint32_t UART_CC_CS_M = 0xF;
constexpr uint32_t UART_CC_SYSCLK = 0x0;  // the system clock
constexpr uint32_t UART_CC_PIOSC = 0x5;   // the 16 MHz internal oscillator
