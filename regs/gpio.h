// GPIO port registers: offsets from a port's base (regs/memmap.h), in
// register-map order, with their fields.
#pragma once

#include <stdint.h>

constexpr uint32_t GPIO_O_DATA = 0x000;  // data window 0x000-0x3FC: address bits 9:2 mask the pins
constexpr uint32_t GPIO_DATA_WINDOW = 0x400;
constexpr uint32_t GPIO_DATA_PINS_S = 2;  // the pin mask's place in a data window address
constexpr uint32_t GPIO_O_DIR = 0x400;
constexpr uint32_t GPIO_O_IS = 0x404;   // interrupt sense: level
constexpr uint32_t GPIO_O_IBE = 0x408;  // interrupt on both edges
constexpr uint32_t GPIO_O_IEV = 0x40C;  // interrupt event: rising edge / high level
constexpr uint32_t GPIO_O_IM = 0x410;
constexpr uint32_t GPIO_O_RIS = 0x414;
constexpr uint32_t GPIO_O_MIS = 0x418;
constexpr uint32_t GPIO_O_ICR = 0x41C;
constexpr uint32_t GPIO_O_AFSEL = 0x420;
constexpr uint32_t GPIO_O_DR2R = 0x500;
constexpr uint32_t GPIO_O_DR4R = 0x504;
constexpr uint32_t GPIO_O_DR8R = 0x508;
constexpr uint32_t GPIO_O_ODR = 0x50C;
constexpr uint32_t GPIO_O_PUR = 0x510;
constexpr uint32_t GPIO_O_PDR = 0x514;
constexpr uint32_t GPIO_O_SLR = 0x518;
constexpr uint32_t GPIO_O_DEN = 0x51C;
constexpr uint32_t GPIO_O_LOCK = 0x520;
constexpr uint32_t GPIO_O_CR = 0x524;
constexpr uint32_t GPIO_O_AMSEL = 0x528;
constexpr uint32_t GPIO_O_PCTL = 0x52C;
constexpr uint32_t GPIO_O_SI = 0x538;        // per-pin interrupts, bit 0
constexpr uint32_t GPIO_O_DR12R = 0x53C;     // KX5810 only
constexpr uint32_t GPIO_O_WAKEPEN = 0x540;   // KX5810 only
constexpr uint32_t GPIO_O_WAKELVL = 0x544;   // KX5810 only
constexpr uint32_t GPIO_O_WAKESTAT = 0x548;  // KX5810 only
constexpr uint32_t GPIO_O_PC = 0xFC4;        // drive extension, 2 bits a pin; KX5810 only

// Pins of a port; registers with one bit a pin have these bits.
constexpr uint32_t GPIO_PORT_PINS = 8;
constexpr uint32_t GPIO_PINS_M = 0x000000FF;

// DR2R: every pin drives 2 mA at reset.
constexpr uint32_t GPIO_DR2R_RESET = 0x000000FF;

// LOCK: reads 1 while locked. Written with the key, opens the commit
// register ("LOCK").
constexpr uint32_t GPIO_LOCK_LOCKED = 0x00000001;
constexpr uint32_t GPIO_LOCK_KEY = 0x4C4F434B;

// CR: every pin's settings may change at reset, but a part's locked pins.
constexpr uint32_t GPIO_CR_RESET = 0x000000FF;

// PCTL: a 4-bit function number per pin, pin n at bit 4n.
constexpr uint32_t GPIO_PCTL_FUNC_BITS = 4;
constexpr uint32_t GPIO_PCTL_FUNC_M = 0xF;

constexpr uint32_t GPIO_SI_SUM = 0x00000001;

// PC: a 2-bit drive extension per pin, pin n at bit 2n.
constexpr uint32_t GPIO_PC_DRIVE_BITS = 2;
constexpr uint32_t GPIO_PC_DRIVE_M = 0x3;

// PC: 2 bits a pin, 8 pins.
constexpr uint32_t GPIO_PC_M = 0x0000FFFF;
