// The ADC on the main board through its registers: conversions of the
// board's analog inputs, started by the processor or by timer 0, with FIFO,
// priorities and interrupts.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "regs/adc.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/timer.h"
#include "seam/hw.h"
#include "sim/models/adc.h"
#include "tests/support/fixture.h"
#include "tests/support/vectors.h"

namespace kxtest {
namespace {

constexpr std::uint32_t seq(unsigned n, std::uint32_t reg) { return adc_seq(ADC0_BASE, n, reg); }
constexpr std::uint32_t kEndWithInterrupt = ADC_SSCTL_END | ADC_SSCTL_IE;

class AdcOnBoard : public BoardTest {
 protected:
  AdcOnBoard() {
    clock_on(SYSCTL_PERIPH_ADC0);
    EXPECT_TRUE(ready_after_polls(SYSCTL_PERIPH_ADC0));
    enable(SYSCTL_PERIPH_GPIOE);
    enable(SYSCTL_PERIPH_TIMER0);
  }
  static bool ready_after_polls(std::uint32_t peripheral) {
    for (int i = 0; i < 100; ++i)
      if (ready(peripheral)) return true;
    return false;
  }
  // AIN0-AIN3 are PE3-PE0: analog mode on, digital function off (after reset).
  void analog_pins(std::uint32_t pins) { reg_write(GPIO_PORTE_BASE + GPIO_O_AMSEL, pins); }
  // Polls the raw flag of sequencer n as voltscan does; false if it never rises.
  bool wait_flag(unsigned n) { return poll_set(ADC0_BASE + ADC_O_RIS, 1u << n, 10000); }
  // Every result in sequencer n's FIFO, oldest first.
  std::vector<std::uint32_t> drain(unsigned n) {
    std::vector<std::uint32_t> out;
    while (!(reg_read(seq(n, ADC_O_X_SSFSTAT)) & ADC_SSFSTAT_EMPTY) && out.size() <= 8)
      out.push_back(reg_read(seq(n, ADC_O_X_SSFIFO)));
    return out;
  }
};

TEST_F(AdcOnBoard, FourStepProcessorSequenceReturnsTheFourInputsInStepOrder) {
  const std::array<double, 4> volts = {0.5, 1.0, 2.0, 3.3};
  for (unsigned n = 0; n < 4; ++n) board.set_analog_input(n, volts[n]);
  analog_pins(0x0F);
  reg_write(ADC0_BASE + ADC_O_EMUX, nibble(0, ADC_EMUX_PROCESSOR));
  reg_write(seq(0, ADC_O_X_SSMUX), nibble(0, 0) | nibble(1, 1) | nibble(2, 2) | nibble(3, 3));
  reg_write(seq(0, ADC_O_X_SSCTL), nibble(3, kEndWithInterrupt));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 0);
  reg_write(ADC0_BASE + ADC_O_ISC, 1u << 0);

  const sim::Time start = m.now();
  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 0);
  ASSERT_TRUE(wait_flag(0));
  // Four conversions of 1 us each.
  EXPECT_GE(m.now() - start, 4 * sim::Adc::kConversionTime);
  EXPECT_LT(m.now() - start, 5 * sim::Adc::kConversionTime);
  reg_write(ADC0_BASE + ADC_O_ISC, 1u << 0);
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_RIS) & 1u, 0u);
  // floor(v / 3.3 x 4096), at most 4095
  EXPECT_EQ(drain(0), (std::vector<std::uint32_t>{620, 1241, 2482, 4095}));
}

TEST_F(AdcOnBoard, InputWhosePinIsNotInAnalogModeReadsZero) {
  for (unsigned n = 0; n < 4; ++n) board.set_analog_input(n, 3.0);
  analog_pins(0x0E);                              // PE3, PE2, PE1: AIN0-AIN2
  reg_write(GPIO_PORTE_BASE + GPIO_O_DEN, 0x01);  // PE0 (AIN3) a digital input
  reg_write(seq(1, ADC_O_X_SSMUX), nibble(0, 2) | nibble(1, 3));
  reg_write(seq(1, ADC_O_X_SSCTL), nibble(1, kEndWithInterrupt));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 1);
  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 1);
  ASSERT_TRUE(wait_flag(1));
  EXPECT_EQ(drain(1), (std::vector<std::uint32_t>{3723, 0}));
}

// What AIN0 (PE3) converts to with the pad of PE3 set up so.
struct PadCase {
  const char *name;
  std::uint32_t amsel, den;  // port E bits
  std::uint32_t code;
};

class AdcPad : public AdcOnBoard, public ::testing::WithParamInterface<PadCase> {};

TEST_P(AdcPad, InputConvertsOnlyInAnalogModeWithTheDigitalFunctionOff) {
  const PadCase &c = GetParam();
  board.set_analog_input(0, 2.0);
  reg_write(GPIO_PORTE_BASE + GPIO_O_AMSEL, c.amsel);
  reg_write(GPIO_PORTE_BASE + GPIO_O_DEN, c.den);
  reg_write(seq(3, ADC_O_X_SSMUX), nibble(0, 0));
  reg_write(seq(3, ADC_O_X_SSCTL), nibble(0, kEndWithInterrupt));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 3);
  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 3);
  ASSERT_TRUE(wait_flag(3));
  EXPECT_EQ(drain(3), (std::vector<std::uint32_t>{c.code}));
}

INSTANTIATE_TEST_SUITE_P(Table, AdcPad,
                         ::testing::Values(PadCase{"AnalogMode", 0x08, 0x00, 2482},
                                           PadCase{"AnalogModeWithDigitalOn", 0x08, 0x08, 0},
                                           PadCase{"AnalogModeOff", 0x00, 0x00, 0},
                                           PadCase{"AnalogModeOnAnotherPin", 0x04, 0x00, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Sequencers 0 and 2 triggered in one processor trigger, with the
// priorities of SSPRI: the raw flags after one conversion time and after two.
struct TieCase {
  const char *name;
  std::uint32_t sspri;
  std::uint32_t flags_after_one;
};

class AdcPriority : public AdcOnBoard, public ::testing::WithParamInterface<TieCase> {};

TEST_P(AdcPriority, SequencersTriggeredTogetherConvertInPriorityOrderThenByNumber) {
  board.set_analog_input(0, 1.0);
  analog_pins(0x08);
  reg_write(ADC0_BASE + ADC_O_SSPRI, GetParam().sspri);
  for (unsigned n : {0u, 2u}) {
    reg_write(seq(n, ADC_O_X_SSMUX), nibble(0, 0));
    reg_write(seq(n, ADC_O_X_SSCTL), nibble(0, kEndWithInterrupt));
  }
  reg_write(ADC0_BASE + ADC_O_ACTSS, (1u << 0) | (1u << 2));
  reg_write(ADC0_BASE + ADC_O_PSSI, (1u << 0) | (1u << 2));  // both in one processor trigger
  core.advance(sim::Adc::kConversionTime);
  EXPECT_EQ(m.bus().peek(ADC0_BASE + ADC_O_RIS) & 0x5, GetParam().flags_after_one);
  core.advance(sim::Adc::kConversionTime);
  EXPECT_EQ(m.bus().peek(ADC0_BASE + ADC_O_RIS) & 0x5, 0x5u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdcPriority,
    ::testing::Values(
        // Sequencer 2 at priority 0 (most urgent), sequencer 0 at 1.
        TieCase{"MoreUrgentOneFirst", nibble(0, 1) | nibble(1, 2) | nibble(2, 0) | nibble(3, 3), 0x4},
        // Both at priority 1: the lower number first.
        TieCase{"EqualPrioritiesLowerNumberFirst", nibble(0, 1) | nibble(1, 0) | nibble(2, 1) | nibble(3, 3), 0x1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AdcOnBoard, FullFifoKeepsItsResultsAndFlagsTheOverflow) {
  analog_pins(0x08);
  reg_write(seq(3, ADC_O_X_SSMUX), nibble(0, 0));
  reg_write(seq(3, ADC_O_X_SSCTL), nibble(0, ADC_SSCTL_END));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 3);
  board.set_analog_input(0, 1.0);
  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 3);
  core.advance(sim::from_us(2));
  EXPECT_EQ(reg_read(seq(3, ADC_O_X_SSFSTAT)) & ADC_SSFSTAT_FULL, ADC_SSFSTAT_FULL);
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_OSTAT), 0u);
  board.set_analog_input(0, 2.0);
  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 3);
  core.advance(sim::from_us(2));
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_OSTAT), 1u << 3);
  EXPECT_EQ(drain(3), (std::vector<std::uint32_t>{1241}));
  reg_write(ADC0_BASE + ADC_O_OSTAT, 1u << 3);  // write one to clear
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_OSTAT), 0u);
}

// SSFSTAT: next write in HPTR, next read in TPTR, both wrapping at the
// sequencer's depth (4 for sequencer 1); a read of the empty FIFO gives 0
// and flags the underflow.
TEST_F(AdcOnBoard, FifoStatusFollowsTheWriteAndReadPositionsAndAnEmptyReadUnderflows) {
  board.set_analog_input(0, 1.0);
  analog_pins(0x08);
  reg_write(seq(1, ADC_O_X_SSMUX), 0);  // three steps, all AIN0
  reg_write(seq(1, ADC_O_X_SSCTL), nibble(2, ADC_SSCTL_END));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 1);
  const auto status = [&] { return reg_read(seq(1, ADC_O_X_SSFSTAT)); };
  const auto hptr = [](std::uint32_t head) { return head << ADC_SSFSTAT_HPTR_S; };
  EXPECT_EQ(status(), ADC_SSFSTAT_EMPTY);

  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 1);
  core.advance(sim::from_us(4));
  EXPECT_EQ(status(), hptr(3) | 0);
  EXPECT_EQ(reg_read(seq(1, ADC_O_X_SSFIFO)), 1241u);
  EXPECT_EQ(status(), hptr(3) | 1);
  reg_read(seq(1, ADC_O_X_SSFIFO));
  reg_read(seq(1, ADC_O_X_SSFIFO));
  EXPECT_EQ(status(), ADC_SSFSTAT_EMPTY | hptr(3) | 3);

  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_USTAT), 0u);
  EXPECT_EQ(reg_read(seq(1, ADC_O_X_SSFIFO)), 0u);
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_USTAT), 1u << 1);
  EXPECT_TRUE(mentions(m.diagnostics(), "read of an empty FIFO (underflow)"));
  EXPECT_EQ(status(), ADC_SSFSTAT_EMPTY | hptr(3) | 3);  // the underflow moves nothing

  // Three more results: the write position wraps past the last entry.
  board.set_analog_input(0, 2.0);
  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 1);
  core.advance(sim::from_us(4));
  EXPECT_EQ(status(), hptr(2) | 3);
  EXPECT_EQ(drain(1), (std::vector<std::uint32_t>{2482, 2482, 2482}));
  EXPECT_EQ(status(), ADC_SSFSTAT_EMPTY | hptr(2) | 2);
}

// A byte read of the FIFO is reported once and taken as the word read: it
// takes the oldest result.
TEST_F(AdcOnBoard, NarrowFifoReadIsReportedOnceAndTakesTheOldestResult) {
  board.set_analog_input(0, 1.0);
  analog_pins(0x08);
  reg_write(seq(3, ADC_O_X_SSMUX), 0);
  reg_write(seq(3, ADC_O_X_SSCTL), nibble(0, ADC_SSCTL_END));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 3);
  reg_write(ADC0_BASE + ADC_O_PSSI, 1u << 3);
  core.advance(sim::from_us(2));
  ASSERT_EQ(reg_read(seq(3, ADC_O_X_SSFSTAT)) & ADC_SSFSTAT_FULL, ADC_SSFSTAT_FULL);
  const std::size_t before = m.diagnostics().size();
  kx_bus_read(seq(3, ADC_O_X_SSFIFO) + 1, 1);
  ASSERT_EQ(m.diagnostics().size(), before + 1);
  EXPECT_EQ(m.diagnostics().back(), "ADC0: 1-byte read of 0x400380A9 taken as a word read");
  EXPECT_EQ(reg_read(seq(3, ADC_O_X_SSFSTAT)) & ADC_SSFSTAT_EMPTY, ADC_SSFSTAT_EMPTY);
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_USTAT), 0u);
}

// ISC: a one clears that sequencer's raw flag and drops its line; the
// other sequencer's flag and line stay, and bits above the sequencers'
// do nothing.
TEST_F(AdcOnBoard, InterruptClearTakesOnlyTheWrittenSequencersFlagAndLine) {
  for (unsigned n : {0u, 1u}) reg_write(seq(n, ADC_O_X_SSCTL), nibble(0, kEndWithInterrupt));
  reg_write(ADC0_BASE + ADC_O_IM, 0x3);
  reg_write(ADC0_BASE + ADC_O_ACTSS, 0x3);
  reg_write(ADC0_BASE + ADC_O_PSSI, 0x3);
  core.advance(sim::from_us(3));
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_RIS) & 0xF, 0x3u);
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_ISC), 0x3u);
  EXPECT_TRUE(irq_pending(m, INT_ADC0SS0));
  EXPECT_TRUE(irq_pending(m, INT_ADC0SS1));

  reg_write(ADC0_BASE + ADC_O_ISC, 0xFFFFFFF0u | (1u << 1));
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_RIS) & 0xF, 0x1u);
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_ISC), 0x1u);
  irq_unpend(INT_ADC0SS0);
  irq_unpend(INT_ADC0SS1);
  EXPECT_TRUE(irq_pending(m, INT_ADC0SS0));  // its line is still high
  EXPECT_FALSE(irq_pending(m, INT_ADC0SS1));
  EXPECT_EQ(drain(0).size(), 1u);
  EXPECT_EQ(drain(1).size(), 1u);
}

TEST_F(AdcOnBoard, TimerTriggeredSequenceConvertsAtTheTimersRateAndInterrupts) {
  board.set_analog_input(0, 2.0);
  analog_pins(0x08);
  reg_write(ADC0_BASE + ADC_O_EMUX, nibble(0, ADC_EMUX_TIMER));
  reg_write(seq(0, ADC_O_X_SSMUX), nibble(0, 0));
  reg_write(seq(0, ADC_O_X_SSCTL), nibble(0, kEndWithInterrupt));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 0);
  reg_write(ADC0_BASE + ADC_O_ISC, 1u << 0);
  reg_write(ADC0_BASE + ADC_O_IM, 1u << 0);

  // Sequencer 0's handler clears its flag and takes the result.
  Vectors vectors(core);
  std::vector<std::uint32_t> results;
  vectors.take(INT_ADC0SS0, [&] {
    reg_write(ADC0_BASE + ADC_O_ISC, 1u << 0);
    for (std::uint32_t r : drain(0)) results.push_back(r);
  });

  // Subtimer B periodic, 7500 system clocks a period, its time-out starting the ADC.
  reg_write(TIMER0_BASE + TIMER_O_CFG, TIMER_CFG_SPLIT);
  reg_write(TIMER0_BASE + TIMER_O_TBMR, TIMER_MR_PERIODIC);
  reg_write(TIMER0_BASE + TIMER_O_TBILR, 7499);
  reg_write(TIMER0_BASE + TIMER_O_ADCEV, TIMER_ADCEV_TBTOADCEN);
  reg_write(TIMER0_BASE + TIMER_O_CTL, TIMER_CTL_TBOTE);
  const sim::Time enabled = m.now();
  reg_write(TIMER0_BASE + TIMER_O_CTL, TIMER_CTL_TBOTE | TIMER_CTL_TBEN);

  const sim::Time period = sim::cycles_to_time(7500, m.cpu_hz());
  core.advance(enabled + 4 * period + sim::from_us(10) - m.now());
  const auto entries = vectors.entries(INT_ADC0SS0);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_GE(entries[0] - enabled, period + sim::Adc::kConversionTime - sim::from_us(1));
  EXPECT_LE(entries[0] - enabled, period + sim::Adc::kConversionTime + sim::from_us(1));
  for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i] - entries[i - 1], period) << "entry " << i;
  EXPECT_EQ(results, (std::vector<std::uint32_t>{2482, 2482, 2482, 2482}));
  EXPECT_EQ(m.bus().peek(seq(0, ADC_O_X_SSFSTAT)) & ADC_SSFSTAT_EMPTY, ADC_SSFSTAT_EMPTY);
}

// The timer starts the sequencers whose trigger is the timer as EMUX says
// now: one set back to the processor no longer converts at a time-out, one
// set to the timer later does.
TEST_F(AdcOnBoard, TimerStartsOnlyTheSequencersWhoseTriggerIsTheTimerNow) {
  for (unsigned n : {0u, 1u}) reg_write(seq(n, ADC_O_X_SSCTL), nibble(0, kEndWithInterrupt));
  reg_write(ADC0_BASE + ADC_O_EMUX, nibble(0, ADC_EMUX_TIMER));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 0x3);

  reg_write(TIMER0_BASE + TIMER_O_CFG, TIMER_CFG_SPLIT);
  reg_write(TIMER0_BASE + TIMER_O_TBMR, TIMER_MR_PERIODIC);
  reg_write(TIMER0_BASE + TIMER_O_TBILR, 7499);
  reg_write(TIMER0_BASE + TIMER_O_ADCEV, TIMER_ADCEV_TBTOADCEN);
  reg_write(TIMER0_BASE + TIMER_O_CTL, TIMER_CTL_TBOTE | TIMER_CTL_TBEN);
  const sim::Time period = sim::cycles_to_time(7500, m.cpu_hz());

  // Two time-outs and their conversions, each done 1 us after its time-out.
  core.advance(2 * period + sim::from_us(10));
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_RIS) & 0x3, 0x1u);
  EXPECT_EQ(drain(0).size(), 2u);
  reg_write(ADC0_BASE + ADC_O_ISC, 0x3);

  reg_write(ADC0_BASE + ADC_O_EMUX, nibble(1, ADC_EMUX_TIMER));  // sequencer 0 back to the processor
  core.advance(2 * period);
  EXPECT_EQ(reg_read(ADC0_BASE + ADC_O_RIS) & 0x3, 0x2u);
  EXPECT_TRUE(drain(0).empty());
  EXPECT_EQ(drain(1).size(), 2u);
}

}  // namespace
}  // namespace kxtest
