// The clock functions' counted waits on an oscillator that never starts or
// a PLL that never locks: they give up after the same number of polls, each
// one poll time after the last, and return at the same virtual time whether
// the board makes every poll or jumps over those that cannot see a change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driverlib/sysctl.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "tests/support/fixture.h"

namespace {

constexpr std::uint32_t kRis = SYSCTL_BASE + SYSCTL_O_RIS, kPllStat = SYSCTL_BASE + SYSCTL_O_PLLSTAT;
constexpr std::uint32_t kMainBoardConfig = 0xF1000680;  // 25 MHz crystal, PLL at 480 MHz
constexpr std::uint32_t kRgbBoardWord = 0xC1000550;     // 80 MHz from the PLL

struct Outcome {
  std::uint32_t returned;
  sim::Time end;
  std::vector<sim::Transaction> log;
};

struct Case {
  const char *name;
  std::function<Outcome(bool step)> run;
  std::uint32_t polled;  // the register of the wait that gives up
  std::uint32_t polls;   // its limit
  std::uint32_t returned;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// One call of a clock function on a fresh part, its knob turned.
template <class Part>
Outcome run_on(bool step, const std::function<void(Part &)> &knob, const std::function<std::uint32_t()> &call) {
  kxtest::OnPart<Part> p;
  p.core.set_step_polls(step);
  knob(p.mcu);
  kxtest::BusTrace trace(p.m);
  const std::uint32_t returned = call();
  return {returned, p.m.now(), trace.raw()};
}

const Case kCases[] = {
    {"Kx5810OscillatorNeverUp",
     [](bool step) {
       return run_on<sim::Kx5810>(
           step, [](auto &mcu) { mcu.sysctl().set_crystal_missing(true); },
           [] { return SysCtlClockFreqSet(kMainBoardConfig, 120000000); });
     },
     kRis, 524288, 0},
    {"Kx5810PllNeverLocks",
     [](bool step) {
       return run_on<sim::Kx5810>(
           step, [](auto &mcu) { mcu.sysctl().set_pll_never_locks(true); },
           [] { return SysCtlClockFreqSet(kMainBoardConfig, 120000000); });
     },
     kPllStat, 32768, 0},
    {"Kx4420OscillatorNeverUp",
     [](bool step) {
       return run_on<sim::Kx4420>(
           step, [](auto &mcu) { mcu.sysctl().set_crystal_missing(true); },
           [] { return SysCtlClockSet(kRgbBoardWord), 0u; });  // returns nothing
     },
     kRis, 524288, 0},
    {"Kx4420PllNeverLocks",
     [](bool step) {
       return run_on<sim::Kx4420>(
           step, [](auto &mcu) { mcu.sysctl().set_pll_never_locks(true); },
           [] { return SysCtlClockSet(kRgbBoardWord), 0u; });  // returns nothing
     },
     kPllStat, 32768, 0},
};

class ClockWait : public ::testing::TestWithParam<Case> {};

TEST_P(ClockWait, GivesUpAfterTheSamePollsAtTheSameTimeBothWays) {
  const Case &c = GetParam();
  const Outcome stepped = c.run(true);
  const Outcome jumped = c.run(false);

  // Every poll of the wait is on the bus, one poll time after the one before.
  std::vector<sim::Time> polls;
  for (const sim::Transaction &t : stepped.log)
    if (!t.write && t.addr == c.polled) polls.push_back(t.t);
  ASSERT_EQ(polls.size(), c.polls);
  for (std::size_t i = 1; i < polls.size(); ++i)
    ASSERT_EQ(polls[i] - polls[i - 1], polls[1] - polls[0]) << "poll " << i;
  EXPECT_EQ(stepped.returned, c.returned);

  EXPECT_EQ(jumped.returned, stepped.returned);
  EXPECT_EQ(jumped.end, stepped.end);
  EXPECT_TRUE(jumped.log == stepped.log) << jumped.log.size() << " accesses against " << stepped.log.size();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockWait, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
