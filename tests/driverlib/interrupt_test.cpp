// The interrupt-controller and CPU drivers, as bus transactions.
#include <gtest/gtest.h>

#include "driverlib/cpu.h"
#include "driverlib/interrupt.h"
#include "sim/core/machine.h"
#include "tests/support/bus_trace.h"

namespace {

using kxtest::Access;
using kxtest::BusTrace;
using kxtest::R;
using kxtest::W;

struct IntEnableCase {
  std::uint32_t interrupt;
  std::vector<Access> expected;
};

class IntEnableTable : public ::testing::TestWithParam<IntEnableCase> {};

TEST_P(IntEnableTable, WritesExactlyTheEnableItNames) {
  sim::Machine m(sim::MachineConfig{112});
  BusTrace trace(m);
  IntEnable(GetParam().interrupt);
  EXPECT_EQ(trace.accesses(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, IntEnableTable,
    ::testing::Values(IntEnableCase{16, {W(0xE000E100, 0x00000001)}}, IntEnableCase{48, {W(0xE000E104, 0x00000001)}},
                      IntEnableCase{175, {W(0xE000E110, 0x80000000)}}, IntEnableCase{35, {W(0xE000E100, 1u << 19)}},
                      IntEnableCase{67, {W(0xE000E104, 1u << 19)}}, IntEnableCase{30, {W(0xE000E100, 1u << 14)}},
                      IntEnableCase{4, {R(0xE000ED24, 0), W(0xE000ED24, 0x00010000)}},
                      IntEnableCase{5, {R(0xE000ED24, 0), W(0xE000ED24, 0x00020000)}},
                      IntEnableCase{6, {R(0xE000ED24, 0), W(0xE000ED24, 0x00040000)}},
                      IntEnableCase{15, {R(0xE000E010, 0), W(0xE000E010, 0x2)}}, IntEnableCase{0, {}},
                      IntEnableCase{3, {}}, IntEnableCase{11, {}}, IntEnableCase{14, {}}),
    [](const auto &info) { return "interrupt_" + std::to_string(info.param.interrupt); });

TEST(IntEnable, SetEnableLeavesOtherInterruptsEnabled) {
  sim::Machine m(sim::MachineConfig{112});
  IntEnable(35);
  IntEnable(30);
  EXPECT_TRUE(m.exceptions().enabled(35));
  EXPECT_TRUE(m.exceptions().enabled(30));
}

TEST(IntMaster, DisableTwiceReportsUnmaskedThenMaskedAndEnableReportsMasked) {
  sim::Machine m(sim::MachineConfig{112});
  BusTrace trace(m);
  EXPECT_FALSE(IntMasterDisable());
  EXPECT_TRUE(IntMasterDisable());
  EXPECT_EQ(m.exceptions().primask(), 1u);
  EXPECT_TRUE(IntMasterEnable());
  EXPECT_EQ(m.exceptions().primask(), 0u);
  EXPECT_FALSE(IntMasterEnable());
  EXPECT_TRUE(trace.accesses().empty());  // PRIMASK is no memory access
}

TEST(IntMaster, CpsidAndCpsieReturnThePreviousPrimask) {
  sim::Machine m(sim::MachineConfig{112});
  EXPECT_EQ(CPUcpsid(), 0u);
  EXPECT_EQ(CPUcpsid(), 1u);
  EXPECT_EQ(CPUcpsie(), 1u);
  EXPECT_EQ(CPUcpsie(), 0u);
}

struct PriorityCase {
  std::uint32_t interrupt;
  std::uint8_t priority;
  std::uint32_t addr;  // 0: nothing written
};

class IntPriorityTable : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(IntPriorityTable, WritesOneByteOfTheRightRegister) {
  sim::Machine m(sim::MachineConfig{112});
  BusTrace trace(m);
  IntPrioritySet(GetParam().interrupt, GetParam().priority);
  if (GetParam().addr == 0) {
    EXPECT_TRUE(trace.raw().empty());
    return;
  }
  ASSERT_EQ(trace.raw().size(), 1u);
  EXPECT_EQ(trace.raw()[0].addr, GetParam().addr);
  EXPECT_EQ(trace.raw()[0].size, 1);
  EXPECT_EQ(trace.raw()[0].value, GetParam().priority);
  EXPECT_EQ(m.exceptions().priority_of(GetParam().interrupt), GetParam().priority & 0xE0);
}

INSTANTIATE_TEST_SUITE_P(Numbers, IntPriorityTable,
                         ::testing::Values(PriorityCase{35, 0xA0, 0xE000E413}, PriorityCase{67, 0xC0, 0xE000E433},
                                           PriorityCase{30, 0xE0, 0xE000E40E}, PriorityCase{16, 0x20, 0xE000E400},
                                           PriorityCase{15, 0xE0, 0xE000ED23}, PriorityCase{14, 0xE0, 0xE000ED22},
                                           PriorityCase{11, 0x40, 0xE000ED1F}, PriorityCase{4, 0x60, 0xE000ED18},
                                           PriorityCase{3, 0x00, 0}, PriorityCase{0, 0x00, 0}),
                         [](const auto &info) { return "interrupt_" + std::to_string(info.param.interrupt); });

}  // namespace
