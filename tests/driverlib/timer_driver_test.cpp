// Timer driver: the exact register sequences of each operation.
#include <gtest/gtest.h>

#include "driverlib/timer.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "regs/timer.h"
#include "seam/hw.h"
#include "tests/support/bus_trace.h"
#include "tests/support/fixture.h"

namespace {

using kxtest::BusTrace;
using kxtest::R;
using kxtest::W;

// Pins down the bus traffic of the timer driver on a simulated microcontroller, using timer 0. A
// typical test puts the registers into a known state with direct writes, opens a trace, calls one
// driver function and compares the recorded reads and writes, values and order included. Registers
// are peeked where the end state matters. Configuration and trigger control read the device
// identity on the way, so two tests switch the simulated part first and expect different writes.
class TimerDriver : public ::testing::Test, public kxtest::Mcu {
 protected:
  // The simulated part is a base class and so exists before this body runs. The clock has to be on
  // before a test touches the timer, because a gated peripheral answers with a fault.
  TimerDriver() { enable(SYSCTL_PERIPH_TIMER0); }
  std::uint32_t did0() { return m.bus().peek(SYSCTL_BASE + SYSCTL_O_DID0); }
  std::uint32_t reg(std::uint32_t offset) { return m.bus().peek(TIMER0_BASE + offset); }
};

struct ConfigCase {
  std::uint32_t config;
  // Words expected in the configuration register and in the mode registers of halves A and B.
  std::uint32_t cfg, amode, bmode;
};

class TimerConfigureWords : public TimerDriver, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(TimerConfigureWords, StopsBothThenWritesConfigurationAndModesOnTheKx5810) {
  const ConfigCase c = GetParam();
  hw::write32(TIMER0_BASE + TIMER_O_CFG, TIMER_CFG_SPLIT);
  hw::write32(TIMER0_BASE + TIMER_O_TAMR, TIMER_MR_PERIODIC);
  hw::write32(TIMER0_BASE + TIMER_O_TBMR, TIMER_MR_PERIODIC);
  // Written last, once the modes are in place. Both halves now run and TBOTE is set, so the
  // register holds 0x2101; the driver must clear the two enables and write back 0x2000, keeping
  // the trigger bit.
  hw::write32(TIMER0_BASE + TIMER_O_CTL, TIMER_CTL_TAEN | TIMER_CTL_TBEN | TIMER_CTL_TBOTE);
  const std::uint32_t did = did0();
  BusTrace trace(m);
  TimerConfigure(TIMER0_BASE, c.config);
  EXPECT_EQ(trace.accesses(), (std::vector<kxtest::Access>{
                                  R(TIMER0_BASE + TIMER_O_CTL, 0x2101),
                                  W(TIMER0_BASE + TIMER_O_CTL, 0x2000),
                                  W(TIMER0_BASE + TIMER_O_CFG, c.cfg),
                                  R(SYSCTL_BASE + SYSCTL_O_DID0, did),
                                  W(TIMER0_BASE + TIMER_O_TAMR, c.amode),
                                  W(TIMER0_BASE + TIMER_O_TBMR, c.bmode),
                              }));
  EXPECT_EQ(reg(TIMER_O_CTL) & (TIMER_CTL_TAEN | TIMER_CTL_TBEN), 0u);
}

// In the last row the top byte 0x04 is the configuration. Half A takes the low byte 0x01 and the
// nibble 3, half B the next byte 0x02 and the nibble 5. With the 0x200 found in every expected
// mode word, that makes 0x3000 + 0x200 + 0x01 = 0x3201 and 0x5000 + 0x200 + 0x02 = 0x5202.
INSTANTIATE_TEST_SUITE_P(Words, TimerConfigureWords,
                         ::testing::Values(ConfigCase{TIMER_CFG_PERIODIC, 0x0, 0x222, 0x200},
                                           ConfigCase{TIMER_CFG_ONE_SHOT, 0x0, 0x221, 0x200},
                                           ConfigCase{TIMER_CFG_SPLIT_PAIR | TIMER_CFG_A_PWM | TIMER_CFG_B_PWM, 0x4,
                                                      0x20A, 0x20A},
                                           ConfigCase{TIMER_CFG_SPLIT_PAIR | TIMER_CFG_B_PERIODIC, 0x4, 0x200, 0x222},
                                           // Bits 19:16 and 23:20 reach mode bits 15:12.
                                           ConfigCase{0x04530201, 0x4, 0x3201, 0x5202}));

TEST_F(TimerDriver, ConfigureOnAnotherDeviceDropsTheHighModeBits) {
  // Must come before the call, which reads the identity to decide whether the high mode bits are
  // kept.
  mcu.sysctl().set_identity_kx4420(true);
  BusTrace trace(m);
  TimerConfigure(TIMER0_BASE, 0x04530201);
  const auto w = trace.writes();
  // The writes are stop, configuration, mode A, mode B, so the modes sit at 2 and 3. The assertion
  // also guards the indexing.
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[2], W(TIMER0_BASE + TIMER_O_TAMR, 0x201));
  EXPECT_EQ(w[3], W(TIMER0_BASE + TIMER_O_TBMR, 0x202));
}

struct SelectCase {
  // The low byte selects half A and the next byte half B. One bit set in a byte is enough, as the
  // rows 0x0001 and 0x0100 show.
  std::uint32_t selector;
  bool a, b;
};

class TimerSelectors : public TimerDriver, public ::testing::WithParamInterface<SelectCase> {};

// Load and match writes: A first, then B, no reads.
TEST_P(TimerSelectors, LoadAndMatchWriteTheSelectedRegistersOnly) {
  const SelectCase c = GetParam();
  struct Op {
    // Load and match setters share this signature, which lets one loop run both through the same
    // checks.
    void (*fn)(std::uint32_t, std::uint32_t, std::uint32_t);
    std::uint32_t a, b;
  };
  for (const Op op :
       {Op{TimerLoadSet, TIMER_O_TAILR, TIMER_O_TBILR}, Op{TimerMatchSet, TIMER_O_TAMATCHR, TIMER_O_TBMATCHR}}) {
    BusTrace trace(m);
    op.fn(TIMER0_BASE, c.selector, 0x1234);
    // Stays empty for selector 0, where the driver must not touch the bus at all.
    std::vector<kxtest::Access> expected;
    if (c.a) expected.push_back(W(TIMER0_BASE + op.a, 0x1234));
    if (c.b) expected.push_back(W(TIMER0_BASE + op.b, 0x1234));
    EXPECT_EQ(trace.accesses(), expected) << "selector 0x" << std::hex << c.selector;
  }
}

INSTANTIATE_TEST_SUITE_P(Selectors, TimerSelectors,
                         ::testing::Values(SelectCase{TIMER_BOTH, true, true}, SelectCase{TIMER_A, true, false},
                                           SelectCase{TIMER_B, false, true}, SelectCase{0x0, false, false},
                                           SelectCase{0x0100, false, true}, SelectCase{0x0001, true, false}));

TEST_F(TimerDriver, EnableSetsOnlyTheSelectedEnableBits) {
  hw::write32(TIMER0_BASE + TIMER_O_CFG, TIMER_CFG_SPLIT);
  hw::write32(TIMER0_BASE + TIMER_O_TAMR, TIMER_MR_PERIODIC);
  hw::write32(TIMER0_BASE + TIMER_O_TBMR, TIMER_MR_PERIODIC);
  hw::write32(TIMER0_BASE + TIMER_O_CTL, TIMER_CTL_TBOTE);
  BusTrace trace(m);
  // The selector acts as a mask on the enable bits: 0xFF lets through 0x001 but not 0x100, so
  // 0x2000 becomes 0x2001.
  TimerEnable(TIMER0_BASE, 0xFF);
  EXPECT_EQ(trace.accesses(),
            (std::vector<kxtest::Access>{R(TIMER0_BASE + TIMER_O_CTL, 0x2000), W(TIMER0_BASE + TIMER_O_CTL, 0x2001)}));
  // Drops the first call's accesses, so the list below holds the second call's write alone.
  trace.clear();
  TimerEnable(TIMER0_BASE, 0xFFFF);
  EXPECT_EQ(trace.writes(), (std::vector<kxtest::Access>{W(TIMER0_BASE + TIMER_O_CTL, 0x2101)}));
}

TEST_F(TimerDriver, IntEnableOrsTheMaskAndIntClearIsOneWrite) {
  // Another interrupt is already unmasked, so a plain store of the new mask would lose 0x100 and
  // show up as 0x1 instead of 0x101.
  hw::write32(TIMER0_BASE + TIMER_O_IMR, TIMER_INT_TBTO);
  BusTrace trace(m);
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TATO);
  TimerIntClear(TIMER0_BASE, TIMER_INT_TATO);
  EXPECT_EQ(trace.accesses(), (std::vector<kxtest::Access>{
                                  R(TIMER0_BASE + TIMER_O_IMR, 0x100),
                                  W(TIMER0_BASE + TIMER_O_IMR, 0x101),
                                  W(TIMER0_BASE + TIMER_O_ICR, 0x1),
                              }));
}

TEST_F(TimerDriver, ControlTriggerSetsAndClearsOnlyTheSelectedBits) {
  const std::uint32_t did = did0();
  {
    // The inner scope ends this trace before the next call, which is set-up for the second half of
    // the test.
    BusTrace trace(m);
    TimerControlTrigger(TIMER0_BASE, 0xFF00, true);
    EXPECT_EQ(trace.accesses(), (std::vector<kxtest::Access>{
                                    R(SYSCTL_BASE + SYSCTL_O_DID0, did),
                                    R(TIMER0_BASE + TIMER_O_ADCEV, 0x000),
                                    W(TIMER0_BASE + TIMER_O_ADCEV, 0x100),
                                    R(TIMER0_BASE + TIMER_O_CTL, 0x0000),
                                    W(TIMER0_BASE + TIMER_O_CTL, 0x2000),
                                }));
  }
  // Adds half A to half B, so that clearing B afterwards has neighbouring bits to preserve: 0x101
  // must become 0x001 and 0x2020 must become 0x0020.
  TimerControlTrigger(TIMER0_BASE, 0xFF, true);
  ASSERT_EQ(reg(TIMER_O_ADCEV), 0x101u);
  ASSERT_EQ(reg(TIMER_O_CTL), 0x2020u);
  BusTrace trace(m);
  TimerControlTrigger(TIMER0_BASE, 0xFF00, false);
  EXPECT_EQ(trace.accesses(), (std::vector<kxtest::Access>{
                                  R(SYSCTL_BASE + SYSCTL_O_DID0, did),
                                  R(TIMER0_BASE + TIMER_O_ADCEV, 0x101),
                                  W(TIMER0_BASE + TIMER_O_ADCEV, 0x001),
                                  R(TIMER0_BASE + TIMER_O_CTL, 0x2020),
                                  W(TIMER0_BASE + TIMER_O_CTL, 0x0020),
                              }));
}

TEST_F(TimerDriver, ControlTriggerLeavesTheAdcEventRegisterAloneOnAnotherDevice) {
  mcu.sysctl().set_identity_kx4420(true);
  BusTrace trace(m);
  TimerControlTrigger(TIMER0_BASE, 0xFFFF, true);
  const auto a = trace.accesses();
  ASSERT_EQ(a.size(), 3u);
  // Only the address is compared, since the identity value differs once the part has been
  // switched.
  EXPECT_EQ(a[0].addr, (SYSCTL_BASE + SYSCTL_O_DID0));
  EXPECT_EQ(a[1], R(TIMER0_BASE + TIMER_O_CTL, 0));
  EXPECT_EQ(a[2], W(TIMER0_BASE + TIMER_O_CTL, 0x2020));
  EXPECT_EQ(reg(TIMER_O_ADCEV), 0u);
}

}  // namespace
