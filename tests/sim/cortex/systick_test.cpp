// SysTick: counts the processor clock or its reference clock, wraps every
// reload + 1 cycles, COUNTFLAG, the value held while stopped, re-timing on
// a change of clock; and on a machine, the handler taken at every wrap.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "regs/systick.h"
#include "seam/host_calls.h"
#include "sim/core/clock.h"
#include "sim/cortex/systick.h"
#include "sim/machine/host_core.h"
#include "sim/machine/machine.h"

namespace {

using sim::cycles_to_time;
using sim::Time;

// Without SYSTICK_CTRL_CLKSOURCE the timer counts the reference clock, so kOn works only once a
// test has connected one; kOnCore counts the processor clock and needs nothing more.
constexpr std::uint32_t kOn = SYSTICK_CTRL_ENABLE | SYSTICK_CTRL_TICKINT;
constexpr std::uint32_t kOnCore = kOn | SYSTICK_CTRL_CLKSOURCE;

// The timer alone on an event queue of its own.
class SysTickAlone : public ::testing::Test {
 protected:
  // The lambda reads cpu_hz_ each time it is called, so a test changes the processor clock by
  // assigning the field. If the timer is running, processor_clock_changed() must follow for the
  // change to be taken up.
  SysTickAlone()
      : tick_(
            scheduler_, [this] { return cpu_hz_; }, [this](const std::string &t) { diagnostics_.push_back(t); }) {
    tick_.interrupt = [this] { interrupts_.push_back(scheduler_.now()); };
  }
  void write(std::uint32_t offset, std::uint32_t value) { tick_.write(offset, value, 4); }
  std::uint32_t read(std::uint32_t offset) { return tick_.read(offset, 4); }
  // Load, clear, then enable with ctrl; returns the time it started.
  Time start(std::uint32_t load, std::uint32_t ctrl) {
    write(SYSTICK_O_LOAD, load);
    write(SYSTICK_O_VAL, 0);
    write(SYSTICK_O_CTRL, ctrl);
    return scheduler_.now();
  }
  void run_for(Time t) { scheduler_.advance_to(scheduler_.now() + t); }

  // The timer's callbacks use the members above it, so tick_ stays last: it is constructed after
  // them and destroyed before them.
  sim::Scheduler scheduler_;
  std::uint32_t cpu_hz_ = 16'000'000;
  std::vector<std::string> diagnostics_;
  std::vector<Time> interrupts_;
  sim::SysTick tick_;
};

struct ClockCase {
  const char *name;
  std::uint32_t ctrl;
  std::uint32_t cpu_hz, reference_hz;
  std::uint32_t counted_hz;
};

class SysTickClock : public SysTickAlone, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SysTickClock, WrapsEveryReloadPlusOneCyclesOfTheClockItCounts) {
  const ClockCase &c = GetParam();
  sim::Clock reference("reference", c.reference_hz);
  tick_.set_reference_clock(reference);
  cpu_hz_ = c.cpu_hz;
  // With a start at 0, wraps wrongly placed on multiples of the period since time 0 would still
  // pass.
  scheduler_.advance_to(1234);  // not from time 0
  const Time t0 = start(999, c.ctrl);
  // Wraps fall at 1000, 2000 and 3000 cycles; stopping halfway through the fourth period makes the
  // count exactly 3 whatever the rounding.
  run_for(cycles_to_time(3500, c.counted_hz));
  ASSERT_EQ(interrupts_.size(), 3u);
  // Each expected time is converted from the total number of cycles since t0, not summed period by
  // period, so a rounding error that built up in the timer would show.
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(interrupts_[i], t0 + cycles_to_time(1000 * (i + 1), c.counted_hz)) << i;
  EXPECT_TRUE(diagnostics_.empty());
}

// The two clocks differ in every case, so counting the wrong one changes the result: 3500 cycles
// at 4 MHz are 875 us, in which a 120 MHz count would wrap 105 times instead of 3.
INSTANTIATE_TEST_SUITE_P(Sources, SysTickClock,
                         ::testing::Values(ClockCase{"Processor16MHz", kOnCore, 16'000'000, 4'000'000, 16'000'000},
                                           ClockCase{"Processor120MHz", kOnCore, 120'000'000, 4'000'000, 120'000'000},
                                           ClockCase{"Reference4MHz", kOn, 120'000'000, 4'000'000, 4'000'000},
                                           ClockCase{"Reference25MHz", kOn, 16'000'000, 25'000'000, 25'000'000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SysTickAlone, CountflagIsSetByAWrapAndClearedByReadingCtrlOrWritingVal) {
  start(999, SYSTICK_CTRL_ENABLE | SYSTICK_CTRL_CLKSOURCE);  // no interrupt
  run_for(cycles_to_time(500, cpu_hz_));
  EXPECT_EQ(read(SYSTICK_O_CTRL), SYSTICK_CTRL_ENABLE | SYSTICK_CTRL_CLKSOURCE);
  // Now at cycle 1500, past the wrap at 1000. The first read returns the flag and clears it, so
  // the second finds it gone.
  run_for(cycles_to_time(1000, cpu_hz_));
  EXPECT_EQ(read(SYSTICK_O_CTRL) & SYSTICK_CTRL_COUNTFLAG, SYSTICK_CTRL_COUNTFLAG);
  EXPECT_EQ(read(SYSTICK_O_CTRL) & SYSTICK_CTRL_COUNTFLAG, 0u);
  run_for(cycles_to_time(1000, cpu_hz_));
  // The wrap at cycle 2000 has set the flag again and no read has come between, so only this write
  // can have cleared it.
  write(SYSTICK_O_VAL, 5);
  EXPECT_EQ(read(SYSTICK_O_CTRL) & SYSTICK_CTRL_COUNTFLAG, 0u);
  EXPECT_TRUE(interrupts_.empty());
}

TEST_F(SysTickAlone, ValueCountsDownHoldsWhileStoppedAndResumesFromIt) {
  const Time t0 = start(999, kOnCore);
  run_for(cycles_to_time(300, cpu_hz_));
  // The first cycle takes the counter from 0 to 999, so after n cycles it holds 1000 - n: 700
  // after 300.
  EXPECT_EQ(read(SYSTICK_O_VAL), 700u);
  write(SYSTICK_O_CTRL, 0);
  run_for(cycles_to_time(5000, cpu_hz_));
  EXPECT_EQ(read(SYSTICK_O_VAL), 700u);
  EXPECT_TRUE(interrupts_.empty());
  write(SYSTICK_O_CTRL, kOnCore);
  run_for(cycles_to_time(700, cpu_hz_));
  ASSERT_EQ(interrupts_.size(), 1u);
  // The 5000 stopped cycles delay the wrap but are not counted: 300 + 700 running cycles make up
  // the one full period.
  EXPECT_EQ(interrupts_[0], t0 + cycles_to_time(300 + 5000 + 700, cpu_hz_));
}

TEST_F(SysTickAlone, WriteToValStartsAFullPeriodFromTheWrite) {
  start(999, kOnCore);
  run_for(cycles_to_time(600, cpu_hz_));
  // 400 cycles were left of the old period. Neither those nor the 123 written may set the next
  // wrap, which comes a full 1000 cycles later.
  write(SYSTICK_O_VAL, 123);
  const Time cleared = scheduler_.now();
  run_for(cycles_to_time(1500, cpu_hz_));
  ASSERT_EQ(interrupts_.size(), 1u);
  EXPECT_EQ(interrupts_[0], cleared + cycles_to_time(1000, cpu_hz_));
}

TEST_F(SysTickAlone, ReloadOfZeroStopsTheCounterAtItsNextWrap) {
  start(999, kOnCore);
  // LOAD is taken up only at a wrap, so the period already begun still ends with its interrupt
  // after 1000 cycles. The reload of 0 then leaves nothing queued in the scheduler.
  write(SYSTICK_O_LOAD, 0);
  run_for(cycles_to_time(10000, cpu_hz_));
  EXPECT_EQ(interrupts_.size(), 1u);
  EXPECT_EQ(read(SYSTICK_O_VAL), 0u);
  EXPECT_EQ(scheduler_.next(), sim::kNever);
}

TEST_F(SysTickAlone, ChangeOfTheCountedClockRetimesTheFollowingPeriods) {
  sim::Clock reference("reference", 4'000'000);
  tick_.set_reference_clock(reference);
  struct Step {
    std::uint32_t ctrl;
    std::function<void(std::uint32_t)> set_hz;
  };
  // A change of processor clock has to be announced to the timer, while set_hz() on the connected
  // reference clock reaches it without a further call.
  const Step steps[] = {
      {kOnCore, [&](std::uint32_t hz) { cpu_hz_ = hz, tick_.processor_clock_changed(); }},
      {kOn, [&](std::uint32_t hz) { reference.set_hz(hz); }},
  };
  for (const Step &s : steps) {
    interrupts_.clear();
    s.set_hz(16'000'000);
    const Time t0 = start(15999, s.ctrl);  // 1 ms
    // The odd cycle puts the change off the 8 MHz grid: 749.9375 us remain, which are 5999.5 new
    // cycles, rounded up to 6000.
    run_for(cycles_to_time(4001, 16'000'000));
    s.set_hz(8'000'000);
    const Time changed = scheduler_.now();
    run_for(sim::from_ms(5));
    // The period under way ends on the first cycle of the new clock, counted
    // from the change, at or after the time it was due: here half a cycle
    // late. The periods after it count the new clock: 16000 cycles at 8 MHz
    // are 2 ms.
    const Time cycle = cycles_to_time(1, 8'000'000);
    // Adding cycle - 1 before the division rounds the remaining time up to whole new cycles.
    const Time first = changed + (t0 + sim::from_ms(1) - changed + cycle - 1) / cycle * cycle;
    ASSERT_EQ(first, t0 + sim::from_ms(1) + cycle / 2);
    EXPECT_EQ(interrupts_, (std::vector<Time>{first, first + sim::from_ms(2), first + sim::from_ms(4)}));
    // Stops the timer so that the next clock source starts from rest.
    write(SYSTICK_O_CTRL, 0);
  }
}

TEST_F(SysTickAlone, ChangeOfTheClockNotCountedLeavesTheTimingAlone) {
  sim::Clock reference("reference", 4'000'000);
  tick_.set_reference_clock(reference);
  const Time t0 = start(3999, kOn);  // 1 ms of the reference clock
  run_for(sim::from_us(300));
  // At 300 us the processor clock changes under a timer counting the reference; the wrap must stay
  // at 4000 cycles of 4 MHz, 1 ms after t0.
  cpu_hz_ = 120'000'000;
  tick_.processor_clock_changed();
  run_for(sim::from_us(800));
  ASSERT_EQ(interrupts_.size(), 1u);
  EXPECT_EQ(interrupts_[0], t0 + sim::from_ms(1));
}

TEST_F(SysTickAlone, EnablingOnAReferenceClockNotConnectedIsRefusedAndReported) {
  start(999, kOn);
  run_for(sim::from_ms(1));
  EXPECT_TRUE(interrupts_.empty());
  // Only the enable bit is refused; the interrupt bit of the same write is kept.
  EXPECT_EQ(read(SYSTICK_O_CTRL), SYSTICK_CTRL_TICKINT);
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_NE(diagnostics_[0].find("reference clock"), std::string::npos);
  write(SYSTICK_O_CTRL, kOnCore);  // the processor clock is always there
  // Exactly one period: an event due at the very time advanced to still runs.
  run_for(cycles_to_time(1000, cpu_hz_));
  EXPECT_EQ(interrupts_.size(), 1u);
}

TEST_F(SysTickAlone, CalibrationIsReadOnly) {
  EXPECT_EQ(read(SYSTICK_O_CALIB), SYSTICK_CALIB_NOREF);
  write(SYSTICK_O_CALIB, 0);
  EXPECT_EQ(diagnostics_, (std::vector<std::string>{"write to unmodelled core register 0xE000E01C"}));
  EXPECT_EQ(read(SYSTICK_O_CALIB), SYSTICK_CALIB_NOREF);
}

// On a machine: the host core takes the SysTick handler at each wrap.
std::vector<Time> g_ticks;
// The handler in the vector table captures nothing, so it reaches the machine and the tick list
// through globals, which the fixture sets anew for each test.
sim::Machine *g_machine = nullptr;

class SysTickOnMachine : public ::testing::Test {
 protected:
  SysTickOnMachine() : machine_(sim::MachineConfig{112}) {
    machine_.run_from(clock_);
    g_ticks.clear();
    g_machine = &machine_;
    for (auto &h : table_) h = nullptr;
    // Entry 15 is the SysTick exception in the Cortex-M vector table.
    table_[15] = [] { g_ticks.push_back(g_machine->now()); };
    core_.set_vectors(table_, 128);
  }
  // Declared before machine_, which runs from it, so that the clock exists first and outlives the
  // machine.
  sim::Clock clock_{"system clock", 16'000'000};  // the processor's, changed by the tests
  sim::Machine machine_;
  sim::HostCore core_{machine_};
  sim::Handler table_[128];
};

TEST_F(SysTickOnMachine, HandlerRunsEveryReloadPlusOneProcessorCycles) {
  clock_.set_hz(120'000'000);
  kx_bus_write(0xE000ED23, 0xE0, 1);  // SysTick priority
  kx_bus_write(0xE000E014, 119999, 4);
  kx_bus_write(0xE000E018, 0, 4);
  // 7 sets enable, interrupt and processor clock. 120000 cycles at 120 MHz are 1 ms, so the tenth
  // tick falls on the last instant of the 10 ms advance.
  kx_bus_write(0xE000E010, 7, 4);
  const Time enabled_at = machine_.now();
  core_.advance(sim::from_ms(10));
  ASSERT_EQ(g_ticks.size(), 10u);
  for (std::size_t i = 0; i < g_ticks.size(); ++i)
    EXPECT_EQ(g_ticks[i], enabled_at + cycles_to_time(120000 * (i + 1), 120'000'000)) << "tick " << i;
}

TEST_F(SysTickOnMachine, CurrentValueCountsDown) {
  clock_.set_hz(16'000'000);
  kx_bus_write(0xE000E014, 15999, 4);
  kx_bus_write(0xE000E018, 0, 4);
  kx_bus_write(0xE000E010, 5, 4);  // processor clock, no interrupt
  core_.advance(cycles_to_time(4000, 16'000'000));
  const std::uint32_t v = machine_.bus().peek(0xE000E018);
  EXPECT_GT(v, 15999u - 4000u - 20u);  // a few cycles went to the accesses themselves
  // 12000, the exact value after 4000 cycles from a cleared counter, is the upper bound; extra
  // cycles can only lower it.
  EXPECT_LE(v, 15999u - 4000u + 1u);
}

}  // namespace
