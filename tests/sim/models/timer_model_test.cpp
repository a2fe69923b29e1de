// Timer 0 on the virtual board: time-out periods, one-shot, PWM edges on
// PL4/PL5, the ADC trigger output and re-timing on a clock change.
#include <gtest/gtest.h>

#include <vector>

#include "driverlib/gpio.h"
#include "seam/hw.h"
#include "regs/timer.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"
#include "tests/support/timer_uart_regs.h"
#include "tests/support/bus_trace.h"

namespace {

using kxtest::kTimer0;
using sim::Time;

class TimerModel : public ::testing::Test, public kxtest::Mcu {
 protected:
  TimerModel() {
    auto irq = mcu.timer0().irq;
    mcu.timer0().irq = [this, irq](unsigned sub, bool high) {
      if (high) rises[sub].push_back(m.now());
      if (irq) irq(sub, high);
    };
    auto trig = mcu.timer0().adc_trigger;
    mcu.timer0().adc_trigger = [this, trig](unsigned sub) {
      triggers.push_back({m.now(), sub});
      if (trig) trig(sub);
    };
  }
  void clock_120mhz() { ASSERT_EQ(SysCtlClockFreqSet(0xF1000680, 120000000), 120000000u); }
  // Time of the bus write that `f` makes last.
  template <typename F>
  Time write_time(F f) {
    kxtest::BusTrace trace(m);
    f();
    return trace.raw().back().t;
  }
  // Lets time pass until subtimer `sub` has raised its line `n` times.
  void run_until_rises(unsigned sub, std::size_t n, Time limit) {
    const Time end = m.now() + limit;
    while (rises[sub].size() < n && m.now() < end) {
      m.advance(sim::from_us(100));
      if (!rises[sub].empty()) TimerIntClear(kTimer0, sub == 0 ? TIMER_INT_TATO : TIMER_INT_TBTO);
    }
  }

  std::vector<Time> rises[2];
  struct Trigger {
    Time t;
    unsigned sub;
  };
  std::vector<Trigger> triggers;
};

TEST_F(TimerModel, PeriodicLoad24000000TimesOutEvery24000001CyclesAt120MHz) {
  clock_120mhz();
  enable(kxtest::kPeriphTimer0);
  TimerConfigure(kTimer0, 0x22);
  TimerLoadSet(kTimer0, 0xFF, 24000000);
  TimerIntEnable(kTimer0, TIMER_INT_TATO);
  const Time t0 = write_time([] { TimerEnable(kTimer0, 0xFF); });
  run_until_rises(0, 3, sim::from_ms(700));
  ASSERT_EQ(rises[0].size(), 3u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(rises[0][k] - t0, cycle_time(24000001ull * (k + 1))) << "time-out " << k;
  EXPECT_TRUE(m.core().pending(35));  // the line reaches interrupt 19, vector 35
}

TEST_F(TimerModel, CountReadsLoadMinusElapsedCycles) {
  clock_120mhz();
  enable(kxtest::kPeriphTimer0);
  TimerConfigure(kTimer0, 0x22);
  TimerLoadSet(kTimer0, 0xFF, 24000000);
  const Time t0 = write_time([] { TimerEnable(kTimer0, 0xFF); });
  m.advance(cycle_time(12345));
  kxtest::BusTrace trace(m);
  hw::read32(kTimer0 + TIMER_O_TAV);
  hw::read32(kTimer0 + TIMER_O_TAR);
  for (const auto &a : trace.raw()) EXPECT_EQ(a.value, 24000000u - cycles(a.t - t0)) << std::hex << a.addr;
  EXPECT_NE(trace.raw()[0].value, trace.raw()[1].value);
}

TEST_F(TimerModel, OneShotFiresOnceAndStops) {
  clock_120mhz();
  enable(kxtest::kPeriphTimer0);
  TimerConfigure(kTimer0, 0x21);
  TimerLoadSet(kTimer0, 0xFF, 60000000);
  TimerIntEnable(kTimer0, TIMER_INT_TATO);
  const Time t0 = write_time([] { TimerEnable(kTimer0, 0xFF); });
  for (int i = 0; i < 20; ++i) {
    m.advance(sim::from_ms(100));
    TimerIntClear(kTimer0, TIMER_INT_TATO);
  }
  ASSERT_EQ(rises[0].size(), 1u);
  EXPECT_EQ(rises[0][0] - t0, cycle_time(60000001));
  EXPECT_EQ(m.bus().peek(kTimer0 + TIMER_O_CTL) & TIMER_CTL_TAEN, 0u);
}

TEST_F(TimerModel, TimeOutFlagIsRawAndMaskedAndClearedByWritingOne) {
  enable(kxtest::kPeriphTimer0);
  TimerConfigure(kTimer0, 0x22);
  TimerLoadSet(kTimer0, 0xFF, 99);
  TimerEnable(kTimer0, 0xFF);
  m.advance(cycle_time(200));
  EXPECT_EQ(hw::read32(kTimer0 + TIMER_O_RIS), TIMER_INT_TATO);
  EXPECT_EQ(hw::read32(kTimer0 + TIMER_O_MIS), 0u);
  EXPECT_TRUE(rises[0].empty());
  TimerIntEnable(kTimer0, TIMER_INT_TATO);
  EXPECT_EQ(hw::read32(kTimer0 + TIMER_O_MIS), TIMER_INT_TATO);
  ASSERT_EQ(rises[0].size(), 1u);
  TimerIntClear(kTimer0, TIMER_INT_TATO);
  EXPECT_EQ(hw::read32(kTimer0 + TIMER_O_RIS), 0u);
}

// Edges of a pin after t0, as (cycles after t0, level).
std::vector<std::pair<std::uint64_t, int>> edges_after(const kxtest::PinLog &log, Time t0, std::uint32_t hz) {
  std::vector<std::pair<std::uint64_t, int>> out;
  for (auto [t, level] : log.edges)
    if (t >= t0) out.push_back({sim::time_to_cycles(t - t0, hz), level});
  return out;
}

TEST_F(TimerModel, PwmOutputsRiseAtReloadAndFallAtMatchOnPL4AndPL5) {
  clock_120mhz();
  enable(kxtest::kPeriphGpioL);
  GPIOPinConfigure(0x000A1003);
  GPIOPinConfigure(0x000A1403);
  GPIOPinTypeTimer(0x40062000, 0x10);
  GPIOPinTypeTimer(0x40062000, 0x20);
  enable(kxtest::kPeriphTimer0);
  TimerConfigure(kTimer0, 0x04000A0A);
  TimerLoadSet(kTimer0, 0xFF, 2400);
  TimerLoadSet(kTimer0, 0xFF00, 4800);
  TimerMatchSet(kTimer0, 0xFF, 1600);
  TimerMatchSet(kTimer0, 0xFF00, 2400);
  kxtest::PinLog pl4(m, "PL4"), pl5(m, "PL5");
  const Time t0 = write_time([] { TimerEnable(kTimer0, 0xFFFF); });
  m.advance(sim::from_us(200));

  struct Expect {
    const kxtest::PinLog &log;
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
  TimerMatchSet(kTimer0, 0xFF, 800);
  const Time t1 = m.now();
  m.advance(sim::from_us(100));
  auto edges = edges_after(pl4, t1, m.cpu_hz());
  ASSERT_GE(edges.size(), 4u);
  if (edges[0].second == 0) edges.erase(edges.begin());
  EXPECT_EQ(edges[1].first - edges[0].first, 1600u);
  EXPECT_EQ(edges[2].first - edges[0].first, 2401u);
}

TEST_F(TimerModel, TimeOutOfBStartsTheAdcOnlyWithTriggerAndEventEnabled) {
  enable(kxtest::kPeriphTimer0);
  TimerConfigure(kTimer0, 0x04002200);
  TimerLoadSet(kTimer0, 0xFF00, 7499);
  // The trigger output alone does not reach the ADC.
  hw::write32(kTimer0 + TIMER_O_CTL, TIMER_CTL_TBOTE);
  TimerEnable(kTimer0, 0xFF00);
  m.advance(cycle_time(30000));
  EXPECT_TRUE(triggers.empty());

  TimerControlTrigger(kTimer0, 0xFF00, true);
  const Time t0 = m.now();
  m.advance(cycle_time(7500 * 4));
  ASSERT_GE(triggers.size(), 3u);
  for (std::size_t i = 1; i < triggers.size(); ++i) {
    EXPECT_EQ(triggers[i].sub, 1u);
    EXPECT_EQ(triggers[i].t - triggers[i - 1].t, cycle_time(7500));
  }
  EXPECT_LE(triggers[0].t - t0, cycle_time(7500));
}

TEST_F(TimerModel, ClockChangeRetimesTheCountingTimer) {
  enable(kxtest::kPeriphTimer0);
  ASSERT_EQ(m.cpu_hz(), 16000000u);
  TimerConfigure(kTimer0, 0x22);
  TimerLoadSet(kTimer0, 0xFF, 15999);
  TimerIntEnable(kTimer0, TIMER_INT_TATO);
  const Time t0 = write_time([] { TimerEnable(kTimer0, 0xFF); });
  m.advance(t0 + sim::cycles_to_time(8000, 16000000) - m.now());
  const Time t1 = m.now();
  mcu.sysctl().force_system_clock(120000000);
  m.advance(sim::from_us(200));
  ASSERT_GE(rises[0].size(), 1u);
  EXPECT_EQ(rises[0][0], t1 + sim::cycles_to_time(8000, 120000000));
}

}  // namespace
