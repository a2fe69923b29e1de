// The KX4420's clock: SysCtlClockSet's register sequence against the system
// control model, the clock it leaves, and SysCtlDelay's cycles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverlib/sysctl.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "regs/sysctl_kx4420.h"
#include "seam/hw.h"
#include "sim/mcu/kx4420.h"
#include "tests/support/fixture.h"

namespace {

using kxtest::Access;
using kxtest::BusTrace;
using kxtest::R;
using kxtest::W;

constexpr std::uint32_t kDid0 = SYSCTL_BASE + SYSCTL_O_DID0, kRis = SYSCTL_BASE + SYSCTL_O_RIS,
                        kMisc = SYSCTL_BASE + SYSCTL_O_MISC, kRcc = SYSCTL_BASE + SYSCTL_O_RCC,
                        kRcc2 = SYSCTL_BASE + SYSCTL_O_RCC2, kPllStat = SYSCTL_BASE + SYSCTL_O_PLLSTAT;
// Bit 0 of the first value holds the main oscillator off; clearing it gives the 0x078E3AD0 that
// the sequences below write to start it.
constexpr std::uint32_t kRccReset = 0x078E3AD1, kRcc2Reset = 0x07C06810;
// The image's word, 0xC1000550.
constexpr std::uint32_t kWord80MHz = sysctl_sysdiv400(5) | SYSCTL_USE_PLL | SYSCTL_OSC_INT | SYSCTL_XTAL_16MHZ;

// The trace with each run of reads of one address (a poll) kept as its last read.
std::vector<Access> polls_collapsed(const std::vector<Access> &log) {
  // Each read is compared with the last entry kept: the same address replaces it, so the final
  // value survives, and a write ends the run. Reads of kRis giving 0, 0, 0x100 become one R(kRis,
  // 0x100). Repeated writes are kept one by one.
  std::vector<Access> out;
  for (const Access &a : log) {
    if (!a.write && !out.empty() && !out.back().write && out.back().addr == a.addr)
      out.back() = a;
    else
      out.push_back(a);
  }
  return out;
}

using kxtest::reads_of;

class Kx4420Clock : public kxtest::Kx4420Test {};

TEST_F(Kx4420Clock, IdentifiesAsTheKx4420AndRunsAt16MHzFromReset) {
  EXPECT_EQ(hw::read32(kDid0) & 0x70FF0000, 0x10050000u);
  EXPECT_EQ(hw::read32(kRcc), kRccReset);
  EXPECT_EQ(hw::read32(kRcc2), kRcc2Reset);
  EXPECT_EQ(m.cpu_hz(), 16'000'000u);
}

struct ClockSetCase {
  const char *name;
  bool mosc_running;  // main oscillator enabled and up at entry
  std::vector<Access> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClockSetCase; without it a failure would print raw bytes.
void PrintTo(const ClockSetCase &c, std::ostream *os) { *os << c.name; }

class Kx4420ClockSet : public Kx4420Clock, public ::testing::WithParamInterface<ClockSetCase> {};

TEST_P(Kx4420ClockSet, Word0xC1000550RunsThePartAt80MHzFromThePll) {
  const ClockSetCase &c = GetParam();
  if (c.mosc_running) {
    // Clearing bit 0 starts the main oscillator, and 1 ms of simulated time lets it come up. This
    // happens before the trace is created, so the set-up write stays out of the compared log.
    hw::write32(kRcc, kRccReset & ~1u);
    core.advance(sim::from_ms(1));
    ASSERT_TRUE(mcu.sysctl().mosc_running());
  }
  BusTrace trace(m);
  SysCtlClockSet(kWord80MHz);
  EXPECT_EQ(polls_collapsed(trace.accesses()), c.expected);
  EXPECT_EQ(m.cpu_hz(), 80'000'000u);
  EXPECT_TRUE(mcu.sysctl().pll_locked());
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

// Both rows power the PLL by clearing 0x2000 in the two registers (0x87C06810 to 0x87C04810,
// 0x078E3D50 to 0x078E1D50) and drop the bypass bit 0x800 only in the last two writes, after
// PLLSTAT has read 1. With the oscillator already running, the write of 0x100 to MISC, the second
// write of RCC and the wait on RIS fall away.
INSTANTIATE_TEST_SUITE_P(
    Entry, Kx4420ClockSet,
    ::testing::Values(
        ClockSetCase{"OscillatorOff",
                     false,
                     {R(kRcc, kRccReset), R(kRcc2, kRcc2Reset), W(kRcc, 0x078E3AD1),
                      W(kRcc2, 0x07C06810),                                       // bypassed, undivided
                      W(kMisc, 0x100), W(kRcc, 0x078E3AD0),                       // oscillator on
                      R(kRis, 0x100),                                             // ... and up
                      W(kRcc, 0x078E3D50),                                        // crystal 16 MHz, internal oscillator
                      W(kRcc2, 0x87C06810),                                       // register 2 in use
                      W(kMisc, 0x40), W(kRcc2, 0x87C04810), W(kRcc, 0x078E1D50),  // PLL powered, register 2 first
                      R(kPllStat, 0x1),                                           // locked
                      W(kRcc, 0x014E1550), W(kRcc2, 0xC1004010)}},                // 400 MHz / 5, PLL used
        ClockSetCase{
            "OscillatorRunning",
            true,
            {R(kRcc, 0x078E3AD0), R(kRcc2, kRcc2Reset), W(kRcc, 0x078E3AD0), W(kRcc2, 0x07C06810), W(kRcc, 0x078E3D50),
             W(kRcc2, 0x87C06810), W(kMisc, 0x40),  // the only interrupt clear
             W(kRcc2, 0x87C04810), W(kRcc, 0x078E1D50), R(kPllStat, 0x1), W(kRcc, 0x014E1550), W(kRcc2, 0xC1004010)}}),
    [](const ::testing::TestParamInfo<ClockSetCase> &info) { return std::string(info.param.name); });

TEST_F(Kx4420Clock, BypassWordSkipsTheLockWaitAndKeepsBothBypassBits) {
  BusTrace trace(m);
  // 0x800 is the bypass bit of the configuration word. It ends up in both registers: 0x014E1550
  // becomes 0x014E1D50 and 0xC1004010 becomes 0xC1004810.
  SysCtlClockSet(kWord80MHz | 0x800);
  const std::vector<Access> log = trace.accesses();
  EXPECT_EQ(reads_of(log, kPllStat), 0u);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], W(kRcc, 0x014E1D50));
  EXPECT_EQ(log[log.size() - 1], W(kRcc2, 0xC1004810));
  // The internal 16 MHz oscillator through the divider of 5.
  EXPECT_EQ(m.cpu_hz(), 3'200'000u);
}

TEST_F(Kx4420Clock, MissingOscillatorReturnsAfterTheLastPollWithThePllBypassed) {
  mcu.sysctl().set_crystal_missing(true);
  BusTrace trace(m);
  SysCtlClockSet(kWord80MHz);
  const std::vector<Access> log = trace.accesses();
  EXPECT_EQ(reads_of(log, kRis), 524288u);
  // The first four writes of the OscillatorOff row and nothing more: after 0x80000 polls the
  // function gives up before touching the crystal, the divider or the PLL, which leaves the 16 MHz
  // clock.
  EXPECT_EQ(trace.writes(),
            (std::vector<Access>{W(kRcc, 0x078E3AD1), W(kRcc2, 0x07C06810), W(kMisc, 0x100), W(kRcc, 0x078E3AD0)}));
  EXPECT_EQ(m.cpu_hz(), 16'000'000u);
}

TEST_F(Kx4420Clock, PllThatNeverLocksIsSwitchedToAfterTheLastPoll) {
  mcu.sysctl().set_pll_never_locks(true);
  BusTrace trace(m);
  SysCtlClockSet(kWord80MHz);
  const std::vector<Access> log = trace.accesses();
  // The lock wait gives up after 0x8000 polls, and the last two writes are then the same as in the
  // locked sequence.
  EXPECT_EQ(reads_of(log, kPllStat), 32768u);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], W(kRcc, 0x014E1550));
  EXPECT_EQ(log[log.size() - 1], W(kRcc2, 0xC1004010));
  // The board reports the clock that has no running source.
  EXPECT_FALSE(m.diagnostics().empty());
}

// ---- SysCtlDelay ------------------------------------------------------------------

struct DelayCase {
  std::uint32_t count;
  // 64 bits wide, since a count of 0 stands for 2^32 iterations, as when a 32-bit counter is
  // decremented before it is tested for zero.
  std::uint64_t iterations;
};

void PrintTo(const DelayCase &c, std::ostream *os) { *os << "SysCtlDelay(" << c.count << ")"; }

class Kx4420Delay : public Kx4420Clock, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(Kx4420Delay, ChargesThreeCyclesAnIterationWithoutABusAccess) {
  const DelayCase &c = GetParam();
  BusTrace trace(m);
  const sim::Time start = m.now();
  SysCtlDelay(c.count);
  // At 16 MHz a count of 16 is 48 cycles, or 3 us. The product is taken in 64 bits, so the 3 *
  // 2^32 cycles of count 0, about 805 s of simulated time, do not overflow.
  EXPECT_EQ(m.now() - start, sim::cycles_to_time(3 * c.iterations, m.cpu_hz()));
  EXPECT_TRUE(trace.accesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Counts, Kx4420Delay,
                         ::testing::Values(DelayCase{1, 1}, DelayCase{16, 16}, DelayCase{1000, 1000},
                                           DelayCase{0, std::uint64_t{1} << 32}));

}  // namespace
