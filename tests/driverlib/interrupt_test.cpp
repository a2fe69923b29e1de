// The interrupt-controller and CPU drivers, as bus transactions.
#include <gtest/gtest.h>

#include "driverlib/cpu.h"
#include "driverlib/interrupt.h"
#include "regs/nvic.h"
#include "regs/scb.h"
#include "regs/systick.h"
#include "sim/machine/host_core.h"
#include "sim/machine/machine.h"
#include "tests/support/bus_trace.h"

namespace {

// Set-enable words and priority bytes by peripheral interrupt; the system
// handlers' priority bytes by exception, from 4 on.
constexpr std::uint32_t kIser = NVIC_BASE + NVIC_O_ISER, kIpr = NVIC_BASE + NVIC_O_IPR;
// Each register holds four one-byte priorities: exceptions 4 to 7, 8 to 11 and 12 to 15. Exception
// 15 is therefore byte 3 of the third.
constexpr std::uint32_t kShpr1 = SCB_BASE + SCB_O_SHPR1, kShpr2 = SCB_BASE + SCB_O_SHPR2,
                        kShpr3 = SCB_BASE + SCB_O_SHPR3;
constexpr std::uint32_t kShcsr = SCB_BASE + SCB_O_SHCSR, kSysTickCtrl = SYSTICK_BASE + SYSTICK_O_CTRL;

using kxtest::Access;
using kxtest::BusTrace;
using kxtest::R;
using kxtest::W;

// Numbers from 16 up are peripheral interrupts, enabled by bit (number - 16) % 32 of word (number
// - 16) / 32. For 67 that is 51: word 1, at byte offset 4, bit 19. An empty list means the call
// must not touch the bus.
struct IntEnableCase {
  std::uint32_t interrupt;
  std::vector<Access> expected;
};

class IntEnableTable : public ::testing::TestWithParam<IntEnableCase> {};

// Builds a new machine for each row, so the registers read by the system-handler rows start at 0.
TEST_P(IntEnableTable, WritesExactlyTheEnableItNames) {
  sim::Machine m(sim::MachineConfig{112});
  sim::HostCore core(m);  // the test's code is the firmware
  BusTrace trace(m);
  IntEnable(GetParam().interrupt);
  EXPECT_EQ(trace.accesses(), GetParam().expected);
}

// Peripheral rows are a single write without a read, while the fault and SysTick rows read first
// because those registers hold other bits that must be kept. Numbers 0, 3, 11 and 14 have no
// enable here and produce nothing.
INSTANTIATE_TEST_SUITE_P(
    Numbers, IntEnableTable,
    ::testing::Values(IntEnableCase{16, {W(kIser, 0x00000001)}}, IntEnableCase{48, {W(kIser + 4, 0x00000001)}},
                      IntEnableCase{175, {W(kIser + 16, 0x80000000)}}, IntEnableCase{35, {W(kIser, 1u << 19)}},
                      IntEnableCase{67, {W(kIser + 4, 1u << 19)}}, IntEnableCase{30, {W(kIser, 1u << 14)}},
                      IntEnableCase{4, {R(kShcsr, 0), W(kShcsr, SCB_SHCSR_MEMFAULTENA)}},
                      IntEnableCase{5, {R(kShcsr, 0), W(kShcsr, SCB_SHCSR_BUSFAULTENA)}},
                      IntEnableCase{6, {R(kShcsr, 0), W(kShcsr, SCB_SHCSR_USGFAULTENA)}},
                      IntEnableCase{15, {R(kSysTickCtrl, 0), W(kSysTickCtrl, SYSTICK_CTRL_TICKINT)}},
                      IntEnableCase{0, {}}, IntEnableCase{3, {}}, IntEnableCase{11, {}}, IntEnableCase{14, {}}),
    [](const auto &info) { return "interrupt_" + std::to_string(info.param.interrupt); });

// Zeros written to a set-enable register have no effect, so the second plain write must leave the
// first interrupt enabled.
TEST(IntEnable, SetEnableLeavesOtherInterruptsEnabled) {
  sim::Machine m(sim::MachineConfig{112});
  sim::HostCore core(m);  // the test's code is the firmware
  IntEnable(INT_TIMER0A);
  IntEnable(INT_ADC0SS0);
  EXPECT_TRUE(m.exceptions().enabled(INT_TIMER0A));
  EXPECT_TRUE(m.exceptions().enabled(INT_ADC0SS0));
}

// The return value is the state before the call, which lets a caller restore it: nested code that
// gets true back knows interrupts were already masked and should stay so.
TEST(IntMaster, DisableTwiceReportsUnmaskedThenMaskedAndEnableReportsMasked) {
  sim::Machine m(sim::MachineConfig{112});
  sim::HostCore core(m);  // the test's code is the firmware
  BusTrace trace(m);
  EXPECT_FALSE(IntMasterDisable());
  EXPECT_TRUE(IntMasterDisable());
  EXPECT_EQ(m.exceptions().primask(), 1u);
  EXPECT_TRUE(IntMasterEnable());
  EXPECT_EQ(m.exceptions().primask(), 0u);
  EXPECT_FALSE(IntMasterEnable());
  EXPECT_TRUE(trace.accesses().empty());  // PRIMASK is no memory access
}

// The CPU-level calls follow the same rule but return the old PRIMASK as a number, 0 or 1.
TEST(IntMaster, CpsidAndCpsieReturnThePreviousPrimask) {
  sim::Machine m(sim::MachineConfig{112});
  sim::HostCore core(m);  // the test's code is the firmware
  EXPECT_EQ(CPUcpsid(), 0u);
  EXPECT_EQ(CPUcpsid(), 1u);
  EXPECT_EQ(CPUcpsie(), 1u);
  EXPECT_EQ(CPUcpsie(), 0u);
}

// One row per interrupt number; the address is that of a single byte, not of the word containing
// it.
struct PriorityCase {
  std::uint32_t interrupt;
  std::uint8_t priority;
  std::uint32_t addr;  // 0: nothing written
};

class IntPriorityTable : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(IntPriorityTable, WritesOneByteOfTheRightRegister) {
  sim::Machine m(sim::MachineConfig{112});
  sim::HostCore core(m);  // the test's code is the firmware
  BusTrace trace(m);
  IntPrioritySet(GetParam().interrupt, GetParam().priority);
  // Rows with address 0 name exceptions without a settable priority. They end here, as there is no
  // transaction to inspect.
  if (GetParam().addr == 0) {
    EXPECT_TRUE(trace.raw().empty());
    return;
  }
  // An assert, because the next checks index the first transaction.
  ASSERT_EQ(trace.raw().size(), 1u);
  EXPECT_EQ(trace.raw()[0].addr, GetParam().addr);
  // A one-byte write leaves the priorities of the three neighbours in the same word alone.
  EXPECT_EQ(trace.raw()[0].size, 1);
  EXPECT_EQ(trace.raw()[0].value, GetParam().priority);
  // Only the top three bits of a priority count, so the controller is compared after masking with
  // 0xE0.
  EXPECT_EQ(m.exceptions().priority_of(GetParam().interrupt), GetParam().priority & 0xE0);
}

// Peripheral offsets are the number less 16: 35 gives byte 19 and 67 gives byte 51. For system
// handlers, 14 is byte 2 of the registers starting at 12, and 11 is byte 3 of those starting at 8.
INSTANTIATE_TEST_SUITE_P(Numbers, IntPriorityTable,
                         ::testing::Values(PriorityCase{35, 0xA0, kIpr + 19}, PriorityCase{67, 0xC0, kIpr + 51},
                                           PriorityCase{30, 0xE0, kIpr + 14}, PriorityCase{16, 0x20, kIpr + 0},
                                           PriorityCase{15, 0xE0, kShpr3 + 3}, PriorityCase{14, 0xE0, kShpr3 + 2},
                                           PriorityCase{11, 0x40, kShpr2 + 3}, PriorityCase{4, 0x60, kShpr1 + 0},
                                           PriorityCase{3, 0x00, 0}, PriorityCase{0, 0x00, 0}),
                         [](const auto &info) { return "interrupt_" + std::to_string(info.param.interrupt); });

}  // namespace
