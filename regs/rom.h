// The on-chip ROM's routine tables. A group pointer word at a fixed address
// holds the address of the group's table; a routine's address sits at its
// slot, a byte offset in that table.
#pragma once

#include <stdint.h>

#include "regs/memmap.h"

// The ROM's layout: the group pointer words below ROM_TABLES, the group
// tables of ROM_TABLE_SIZE bytes each from there up to ROM_CODE, where the
// routines' code begins.
constexpr uint32_t ROM_TABLES = ROM_BASE + 0x100;
constexpr uint32_t ROM_TABLE_SIZE = 0x100;
constexpr uint32_t ROM_CODE = ROM_BASE + 0x1000;

// Group pointer words
constexpr uint32_t ROM_UARTTABLE = 0x01000014;
constexpr uint32_t ROM_GPIOTABLE = 0x01000020;
constexpr uint32_t ROM_SYSCTLTABLE = 0x01000044;

// Slots of the system-control group
constexpr uint32_t ROM_SYSCTL_PERIPHERALPRESENT = 0x10;
constexpr uint32_t ROM_SYSCTL_PERIPHERALENABLE = 0x18;

// Slots of the UART group
constexpr uint32_t ROM_UART_CHARPUT = 0x00;
constexpr uint32_t ROM_UART_CONFIGSETEXPCLK = 0x14;
constexpr uint32_t ROM_UART_ENABLE = 0x1C;

// Slots of the GPIO group
constexpr uint32_t ROM_GPIO_PINWRITE = 0x00;
constexpr uint32_t ROM_GPIO_DIRMODESET = 0x04;
constexpr uint32_t ROM_GPIO_PINREAD = 0x2C;
constexpr uint32_t ROM_GPIO_PINTYPEGPIOINPUT = 0x38;
constexpr uint32_t ROM_GPIO_PINTYPEGPIOOUTPUT = 0x3C;
constexpr uint32_t ROM_GPIO_PINTYPEUART = 0x54;
constexpr uint32_t ROM_GPIO_PINTYPEUSBDIGITAL = 0x60;
constexpr uint32_t ROM_GPIO_PINCONFIGURE = 0x68;
constexpr uint32_t ROM_GPIO_PINTYPEUSBANALOG = 0x70;
