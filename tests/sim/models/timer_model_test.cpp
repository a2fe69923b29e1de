// Timer 0 through its registers: time-out periods and their interrupt,
// one-shot, PWM edges on PL4/PL5, the ADC trigger output and re-timing on a
// clock change.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "regs/adc.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/timer.h"
#include "sim/models/adc.h"
#include "tests/sim/models/timer0_pwm.h"
#include "tests/support/bus_trace.h"
#include "tests/support/fixture.h"
#include "tests/support/vectors.h"

namespace kxtest {
namespace {

using sim::Time;

class TimerModel : public McuTest {
 protected:
  // Time of the bus write that `f` makes last.
  template <typename F>
  Time write_time(F f) {
    BusTrace trace(m);
    f();
    return trace.raw().back().t;
  }
  // Full width, subtimer A counting down from `load` in `mode`.
  void full_width(std::uint32_t mode, std::uint32_t load) {
    reg_write(timer0(TIMER_O_CFG), TIMER_CFG_FULL_WIDTH);
    reg_write(timer0(TIMER_O_TAMR), mode);
    reg_write(timer0(TIMER_O_TAILR), load);
  }
  // Subtimer A's handler clears its time-out, as every handler must.
  void take_timeouts() {
    vectors.take(INT_TIMER0A, [] { reg_write(timer0(TIMER_O_ICR), TIMER_INT_TATO); });
    reg_write(timer0(TIMER_O_IMR), TIMER_INT_TATO);
  }
  std::vector<Time> timeouts() const { return vectors.entries(INT_TIMER0A); }

  Vectors vectors{core};
};

TEST_F(TimerModel, PeriodicLoad24000000TimesOutEvery24000001CyclesAt120MHz) {
  clock_120mhz_from_pll();
  ASSERT_EQ(m.cpu_hz(), 120000000u);
  enable(SYSCTL_PERIPH_TIMER0);
  full_width(TIMER_MR_PERIODIC, 24000000);
  take_timeouts();
  const Time t0 = write_time([] { reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN); });
  core.advance(cycle_time(3 * 24000001ull + 1000));
  const auto t = timeouts();
  ASSERT_EQ(t.size(), 3u);  // the interrupt of subtimer A, vector 35
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(t[k] - t0, cycle_time(24000001ull * (k + 1))) << "time-out " << k;
}

TEST_F(TimerModel, CountReadsLoadMinusElapsedCycles) {
  clock_120mhz_from_pll();
  enable(SYSCTL_PERIPH_TIMER0);
  full_width(TIMER_MR_PERIODIC, 24000000);
  const Time t0 = write_time([] { reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN); });
  core.advance(cycle_time(12345));
  BusTrace trace(m);
  reg_read(timer0(TIMER_O_TAV));
  reg_read(timer0(TIMER_O_TAR));
  ASSERT_EQ(trace.raw().size(), 2u);
  for (const auto &a : trace.raw()) EXPECT_EQ(a.value, 24000000u - cycles(a.t - t0)) << std::hex << a.addr;
  EXPECT_NE(trace.raw()[0].value, trace.raw()[1].value);
}

TEST_F(TimerModel, OneShotFiresOnceAndStops) {
  clock_120mhz_from_pll();
  enable(SYSCTL_PERIPH_TIMER0);
  full_width(TIMER_MR_ONE_SHOT, 60000000);
  take_timeouts();
  const Time t0 = write_time([] { reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN); });
  core.advance(sim::from_ms(2000));
  const auto t = timeouts();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0] - t0, cycle_time(60000001));
  EXPECT_EQ(reg_read(timer0(TIMER_O_CTL)) & TIMER_CTL_TAEN, 0u);
}

TEST_F(TimerModel, TimeOutFlagIsRawAndMaskedAndClearedByWritingOne) {
  enable(SYSCTL_PERIPH_TIMER0);
  full_width(TIMER_MR_PERIODIC, 99);
  reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN);
  core.advance(cycle_time(200));
  EXPECT_EQ(reg_read(timer0(TIMER_O_RIS)), TIMER_INT_TATO);
  EXPECT_EQ(reg_read(timer0(TIMER_O_MIS)), 0u);
  EXPECT_FALSE(irq_pending(m, INT_TIMER0A));  // the line stays low while masked
  reg_write(timer0(TIMER_O_IMR), TIMER_INT_TATO);
  EXPECT_EQ(reg_read(timer0(TIMER_O_MIS)), TIMER_INT_TATO);
  EXPECT_TRUE(irq_pending(m, INT_TIMER0A));
  EXPECT_FALSE(irq_pending(m, INT_TIMER0B));
  reg_write(timer0(TIMER_O_ICR), TIMER_INT_TATO);
  EXPECT_EQ(reg_read(timer0(TIMER_O_RIS)), 0u);
  irq_unpend(INT_TIMER0A);
  EXPECT_FALSE(irq_pending(m, INT_TIMER0A));  // the clear took the line down
}

// A one-shot subtimer stopped by its time-out still drives its line from
// the flag and the mask, and counts again from its load when re-enabled.
TEST_F(TimerModel, StoppedOneShotKeepsItsLineAndCountsAgainWhenReenabled) {
  enable(SYSCTL_PERIPH_TIMER0);
  full_width(TIMER_MR_ONE_SHOT, 99);
  reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN);
  core.advance(cycle_time(200));
  ASSERT_EQ(reg_read(timer0(TIMER_O_CTL)) & TIMER_CTL_TAEN, 0u);
  EXPECT_EQ(reg_read(timer0(TIMER_O_TAR)), 99u);
  EXPECT_FALSE(irq_pending(m, INT_TIMER0A));
  reg_write(timer0(TIMER_O_IMR), TIMER_INT_TATO);
  EXPECT_TRUE(irq_pending(m, INT_TIMER0A));
  reg_write(timer0(TIMER_O_ICR), TIMER_INT_TATO);
  irq_unpend(INT_TIMER0A);
  EXPECT_FALSE(irq_pending(m, INT_TIMER0A));
  reg_write(timer0(TIMER_O_IMR), 0);

  const Time t0 = write_time([] { reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN); });
  core.advance(cycle_time(50));
  EXPECT_EQ(reg_read(timer0(TIMER_O_RIS)), 0u);
  core.advance(t0 + cycle_time(100) - m.now());
  EXPECT_EQ(reg_read(timer0(TIMER_O_RIS)), TIMER_INT_TATO);  // 100 cycles: the load, then 0
  EXPECT_EQ(reg_read(timer0(TIMER_O_CTL)) & TIMER_CTL_TAEN, 0u);
}

// Edges of a pin after t0, as (cycles after t0, level).
std::vector<std::pair<std::uint64_t, int>> edges_after(const PinLog &log, Time t0, std::uint32_t hz) {
  std::vector<std::pair<std::uint64_t, int>> out;
  for (auto [t, level] : log.edges)
    if (t >= t0) out.push_back({sim::time_to_cycles(t - t0, hz), level});
  return out;
}

TEST_F(TimerModel, PwmOutputsRiseAtReloadAndFallAtMatchOnPL4AndPL5) {
  clock_120mhz_from_pll();
  enable(SYSCTL_PERIPH_GPIOL);
  route_pl4_pl5_to_timer0();
  enable(SYSCTL_PERIPH_TIMER0);
  configure_timer0_pwm();
  PinLog pl4(m, "PL4"), pl5(m, "PL5");
  const Time t0 = write_time([] { reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN | TIMER_CTL_TBEN); });
  core.advance(sim::from_us(200));

  struct Expect {
    const PinLog &log;
    std::uint64_t period, high;
  };
  for (const Expect &e : {Expect{pl4, 2401, 800}, Expect{pl5, 4801, 2400}}) {
    const auto edges = edges_after(e.log, t0, m.cpu_hz());
    ASSERT_GE(edges.size(), 8u);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const std::uint64_t k = i / 2;
      const bool rise = i % 2 == 0;
      EXPECT_EQ(edges[i].second, rise ? 1 : 0) << "edge " << i;
      EXPECT_EQ(edges[i].first, k * e.period + (rise ? 0 : e.high)) << "edge " << i;
    }
  }

  // A new match value: from then on the high time is load - match.
  reg_write(timer0(TIMER_O_TAMATCHR), 800);
  const Time t1 = m.now();
  core.advance(sim::from_us(100));
  auto edges = edges_after(pl4, t1, m.cpu_hz());
  ASSERT_GE(edges.size(), 4u);
  if (edges[0].second == 0) edges.erase(edges.begin());
  EXPECT_EQ(edges[1].first - edges[0].first, 1600u);
  EXPECT_EQ(edges[2].first - edges[0].first, 2401u);
}

// Subtimer B's time-out starts ADC sequencer 3 (timer trigger) when both its
// trigger output and its ADC event are on. Each start ends in a conversion
// whose interrupt the test takes.
struct TriggerCase {
  const char *name;
  std::uint32_t ctl, adcev;
  bool starts;
};

class TimerAdcTrigger : public TimerModel, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TimerAdcTrigger, TimeOutOfBStartsTheAdcOnlyWithTriggerOutputAndEventOn) {
  const TriggerCase &c = GetParam();
  enable(SYSCTL_PERIPH_ADC0);
  enable(SYSCTL_PERIPH_TIMER0);
  reg_write(ADC0_BASE + ADC_O_EMUX, nibble(3, ADC_EMUX_TIMER));
  reg_write(adc_seq(ADC0_BASE, 3, ADC_O_X_SSCTL), nibble(0, ADC_SSCTL_END | ADC_SSCTL_IE));
  reg_write(ADC0_BASE + ADC_O_ACTSS, 1u << 3);
  reg_write(ADC0_BASE + ADC_O_IM, 1u << 3);
  vectors.take(INT_ADC0SS3, [] {
    reg_write(ADC0_BASE + ADC_O_ISC, 1u << 3);
    reg_read(adc_seq(ADC0_BASE, 3, ADC_O_X_SSFIFO));
  });

  reg_write(timer0(TIMER_O_CFG), TIMER_CFG_SPLIT);
  reg_write(timer0(TIMER_O_TBMR), TIMER_MR_PERIODIC);
  reg_write(timer0(TIMER_O_TBILR), 7499);
  reg_write(timer0(TIMER_O_ADCEV), c.adcev);
  reg_write(timer0(TIMER_O_CTL), c.ctl);
  const Time t0 = write_time([&] { reg_write(timer0(TIMER_O_CTL), c.ctl | TIMER_CTL_TBEN); });
  core.advance(cycle_time(7500 * 4) + sim::Adc::kConversionTime + sim::from_us(5));

  const auto done = vectors.entries(INT_ADC0SS3);
  if (!c.starts) {
    EXPECT_TRUE(done.empty());
    return;
  }
  ASSERT_EQ(done.size(), 4u);
  EXPECT_EQ(done[0] - t0, cycle_time(7500) + sim::Adc::kConversionTime);
  for (std::size_t i = 1; i < done.size(); ++i) EXPECT_EQ(done[i] - done[i - 1], cycle_time(7500)) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimerAdcTrigger,
    ::testing::Values(TriggerCase{"Neither", 0, 0, false}, TriggerCase{"TriggerOutputOnly", TIMER_CTL_TBOTE, 0, false},
                      TriggerCase{"AdcEventOnly", 0, TIMER_ADCEV_TBTOADCEN, false},
                      TriggerCase{"SubtimerAsEvent", TIMER_CTL_TBOTE, TIMER_ADCEV_TATOADCEN, false},
                      TriggerCase{"Both", TIMER_CTL_TBOTE, TIMER_ADCEV_TBTOADCEN, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TimerModel, ClockChangeRetimesTheCountingTimer) {
  lock_pll_for_120mhz();
  ASSERT_EQ(m.cpu_hz(), 16000000u);
  enable(SYSCTL_PERIPH_TIMER0);
  full_width(TIMER_MR_PERIODIC, 15999);
  take_timeouts();
  const Time t0 = write_time([] { reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN); });
  // Half the period at 16 MHz, then the switch to the PLL.
  core.advance(t0 + sim::cycles_to_time(8000, 16000000) - m.now());
  const Time switched = write_time(run_from_pll);
  ASSERT_EQ(m.cpu_hz(), 120000000u);
  const std::uint64_t counted = sim::time_to_cycles(switched - t0, 16000000);
  ASSERT_GE(counted, 8000u);
  ASSERT_LT(counted, 8010u);
  core.advance(sim::from_us(200));
  const auto t = timeouts();
  ASSERT_GE(t.size(), 1u);
  // The rest of the 16000-cycle period goes at the new clock.
  EXPECT_EQ(t[0], switched + sim::cycles_to_time(16000 - counted, 120000000));
}

}  // namespace
}  // namespace kxtest
