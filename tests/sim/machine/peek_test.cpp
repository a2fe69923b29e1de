// A debugger's reads through the bus: every register of the peripherals
// and of the core read as the board itself reads them, with no effect. Two
// boards go through the same firmware steps, one of them peeking at every
// word in between; what the firmware then reads, what the board reports
// and the pins it drives are the same on both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regs/adc.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/systick.h"
#include "regs/timer.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

constexpr std::uint32_t kSysTickCtrl = SYSTICK_BASE + SYSTICK_O_CTRL;
constexpr std::uint32_t kFifo0 = adc_seq(ADC0_BASE, 0, ADC_O_X_SSFIFO);
constexpr std::uint32_t kFstat0 = adc_seq(ADC0_BASE, 0, ADC_O_X_SSFSTAT);

// A state with reads that clear or pop: SysTick has wrapped (COUNTFLAG
// set), the ADC's FIFO holds four results, timer 0 counts, the LEDs' port
// drives its pins.
void set_up(sim::HostCore &core, sim::Kx5810Eval &board) {
  for (std::uint32_t p : {SYSCTL_PERIPH_ADC0, SYSCTL_PERIPH_GPIOE, SYSCTL_PERIPH_GPION, SYSCTL_PERIPH_TIMER0})
    enable(core, p);
  for (unsigned n = 0; n < 4; ++n) board.set_analog_input(n, 0.5 + n * 0.7);
  reg_write(GPIO_PORTE_BASE + GPIO_O_AMSEL, 0x0F);
  reg_write(adc_seq(ADC0_BASE, 0, ADC_O_X_SSMUX), nibble(0, 0) | nibble(1, 1) | nibble(2, 2) | nibble(3, 3));
  reg_write(adc_seq(ADC0_BASE, 0, ADC_O_X_SSCTL), nibble(3, ADC_SSCTL_END));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 0);
  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 0);
  reg_write(TIMER0_BASE + TIMER_O_CFG, TIMER_CFG_FULL_WIDTH);
  reg_write(TIMER0_BASE + TIMER_O_TAMR, TIMER_MR_PERIODIC);
  reg_write(TIMER0_BASE + TIMER_O_TAILR, 999);
  reg_write(TIMER0_BASE + TIMER_O_CTL, TIMER_CTL_TAEN);
  reg_write(GPIO_PORTN_BASE + GPIO_O_DIR, 0x03);
  reg_write(GPIO_PORTN_BASE + GPIO_O_DEN, 0x03);
  reg_write(GPIO_PORTN_BASE + (0x03 << 2), 0x01);
  reg_write(SYSTICK_BASE + SYSTICK_O_LOAD, 99);
  reg_write(SYSTICK_BASE + SYSTICK_O_VAL, 0);
  reg_write(kSysTickCtrl, SYSTICK_CTRL_ENABLE | SYSTICK_CTRL_CLKSOURCE);
  core.advance(sim::from_us(20));
}

// What the firmware sees next: the flags and FIFO a peek must leave, the
// counts that move with time alone.
std::vector<std::uint32_t> firmware_reads(sim::HostCore &core) {
  std::vector<std::uint32_t> v{reg_read(kSysTickCtrl), reg_read(kSysTickCtrl), reg_read(kFstat0)};
  for (int i = 0; i < 5; ++i) v.push_back(reg_read(kFifo0));
  v.push_back(reg_read(ADC0_BASE + ADC_O_USTAT));
  v.push_back(reg_read(TIMER0_BASE + TIMER_O_TAV));
  core.advance(sim::from_us(7));
  v.push_back(reg_read(TIMER0_BASE + TIMER_O_TAR));
  v.push_back(reg_read(GPIO_PORTN_BASE + (0x03 << 2)));
  return v;
}

struct Seen {
  std::vector<std::uint32_t> reads;
  std::vector<std::string> diagnostics;
  std::vector<std::pair<std::string, int>> pins;
  sim::Time now;
};

Seen run(bool peek) {
  sim::Kx5810Eval board;
  with_rom(board);
  sim::Machine &m = board.machine();
  sim::HostCore core(m);  // the test's code is the firmware
  PinLog pins(m);
  set_up(core, board);
  if (peek) {
    EXPECT_TRUE(m.bus().peek(kSysTickCtrl) & SYSTICK_CTRL_COUNTFLAG);
    EXPECT_EQ(m.bus().peek(kFifo0), m.bus().peek(kFifo0)) << "the FIFO shows its oldest result and keeps it";
    for (std::uint32_t a = PERIPH_BASE; a < PERIPH_BASE + 0x100000; a += 4) m.bus().peek(a);
    for (std::uint32_t a = SCS_BASE; a < SCS_BASE + 0x1000; a += 4) m.bus().peek(a);
  }
  Seen seen{firmware_reads(core), m.diagnostics(), pins.changes, m.now()};
  if (peek) {
    EXPECT_EQ(m.bus().peek(kFifo0), 0u) << "an empty FIFO peeks as 0, with no underflow";
  }
  return seen;
}

TEST(DebuggerPeek, ReadsEveryRegisterWithNoEffectOnTheBoard) {
  const Seen plain = run(false), peeked = run(true);
  EXPECT_EQ(peeked.reads, plain.reads);
  EXPECT_EQ(peeked.diagnostics, plain.diagnostics) << "a peek reported nothing of its own";
  EXPECT_EQ(peeked.pins, plain.pins);
  EXPECT_EQ(peeked.now, plain.now) << "a peek takes no time";
  ASSERT_GE(plain.reads.size(), 8u);
  EXPECT_TRUE(plain.reads[0] & SYSTICK_CTRL_COUNTFLAG) << "the state has a flag to clear";
  EXPECT_FALSE(plain.reads[1] & SYSTICK_CTRL_COUNTFLAG);
  EXPECT_NE(plain.reads[3], 0u) << "and results in the FIFO";
}

}  // namespace
}  // namespace kxtest
