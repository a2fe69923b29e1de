// Timer 0 as two PWM outputs on PL4 and PL5, set up through the registers as
// firmware does it: subtimer A reloads at 2400 and matches at 1600, B at
// 4800 and 2400. The caller gates the clocks on first and starts the timer.
#pragma once

#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/timer.h"
#include "tests/support/registers.h"

namespace kxtest {

constexpr std::uint32_t timer0(std::uint32_t offset) { return TIMER0_BASE + offset; }

// PL4 and PL5 to function 3, the subtimer A and B outputs (port L clocked).
inline void route_pl4_pl5_to_timer0() {
  reg_write(GPIO_PORTL_BASE + GPIO_O_PCTL, nibble(4, 3) | nibble(5, 3));
  reg_write(GPIO_PORTL_BASE + GPIO_O_AFSEL, 0x30);
  reg_write(GPIO_PORTL_BASE + GPIO_O_DEN, 0x30);
}

// Both subtimers periodic PWM, not yet enabled (timer 0 clocked).
inline void configure_timer0_pwm() {
  reg_write(timer0(TIMER_O_CFG), TIMER_CFG_SPLIT);
  reg_write(timer0(TIMER_O_TAMR), TIMER_MR_PERIODIC | TIMER_MR_PWM);
  reg_write(timer0(TIMER_O_TBMR), TIMER_MR_PERIODIC | TIMER_MR_PWM);
  reg_write(timer0(TIMER_O_TAILR), 2400);
  reg_write(timer0(TIMER_O_TBILR), 4800);
  reg_write(timer0(TIMER_O_TAMATCHR), 1600);
  reg_write(timer0(TIMER_O_TBMATCHR), 2400);
}

}  // namespace kxtest
