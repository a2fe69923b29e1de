// Peripheral clock gates: the enable's single bit-band store, the ready
// bit's delay, and the bus fault on a gated peripheral.
#include "seam/hw.h"
#include "driverlib/rom.h"
#include "driverlib/sysctl.h"
#include "tests/support/sysctl_gpio_regs.h"

namespace kxtest {
namespace {

class PeripheralTest : public McuTest {};

struct EnableCase {
  std::uint32_t peripheral;
  std::uint32_t alias;  // bit-band word of the gate bit
  std::uint32_t gate_register;
  std::uint32_t bit;
};

class PeripheralEnable : public PeripheralTest, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(PeripheralEnable, IsOneStoreToTheBitBandAliasOfItsGateBit) {
  const EnableCase &c = GetParam();
  BusTrace trace(m);
  SysCtlPeripheralEnable(c.peripheral);
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{W(c.alias, 1)}));
  EXPECT_EQ(m.bus().peek(c.gate_register), 1u << c.bit);
}

INSTANTIATE_TEST_SUITE_P(Table, PeripheralEnable,
                         ::testing::Values(EnableCase{0xF0000400, 0x43FCC080, 0x400FE604, 0},   // timer 0
                                           EnableCase{0xF0000800, 0x43FCC100, 0x400FE608, 0},   // GPIO A
                                           EnableCase{0xF0000808, 0x43FCC120, 0x400FE608, 8},   // GPIO J
                                           EnableCase{0xF000080E, 0x43FCC138, 0x400FE608, 14},  // GPIO Q
                                           EnableCase{0xF0001800, 0x43FCC300, 0x400FE618, 0},   // UART0
                                           EnableCase{0xF0003800, 0x43FCC700, 0x400FE638, 0}));  // ADC0

TEST_F(PeripheralTest, EnableLeavesTheOtherBitsOfTheGateRegister) {
  SysCtlPeripheralEnable(0xF0000800);
  SysCtlPeripheralEnable(0xF000080C);
  SysCtlPeripheralEnable(0xF0000808);
  EXPECT_EQ(m.bus().peek(RCGCGPIO), (1u << 0) | (1u << 8) | (1u << 12));
}

TEST_F(PeripheralTest, AdcIsNotReadyOnTheFirstPollButSoonAfter) {
  SysCtlPeripheralEnable(0xF0003800);
  BusTrace trace(m);
  EXPECT_FALSE(SysCtlPeripheralReady(0xF0003800));
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(0x43FD4700, 0)}));  // one read of the ready alias
  int polls = 1;
  while (!SysCtlPeripheralReady(0xF0003800) && polls < 100) ++polls;
  EXPECT_GT(polls, 1);
  EXPECT_LT(polls, 10);
}

TEST_F(PeripheralTest, GpioPortAnswersOnTheAccessAfterItsEnable) {
  SysCtlPeripheralEnable(0xF0000808);
  EXPECT_TRUE(SysCtlPeripheralReady(0xF0000808));
  hw::read32(PORTJ + 0x400);
  EXPECT_TRUE(m.diagnostics().empty());
}

int g_hard_faults = 0;
void count_hard_fault() { ++g_hard_faults; }

TEST_F(PeripheralTest, AccessToAGatedPortIsABusFaultNamingIt) {
  std::vector<sim::Handler> vectors(sim::Kx5810::kVectorCount, nullptr);
  vectors[3] = count_hard_fault;
  m.set_vectors(vectors.data(), sim::Kx5810::kVectorCount);
  g_hard_faults = 0;
  hw::read32(PORTN + 0x400);
  EXPECT_EQ(g_hard_faults, 1);
  ASSERT_FALSE(m.diagnostics().empty());
  EXPECT_TRUE(mentions(m.diagnostics(), "bus fault on read of 0x40064400"));
  EXPECT_TRUE(mentions(m.diagnostics(), "GPIO port N"));
  EXPECT_TRUE(mentions(m.diagnostics(), "clock gate 0x400FE608 bit 12 is off"));
}

TEST_F(PeripheralTest, NeverReadyKnobKeepsTheReadyBitDownAndThePortGated) {
  mcu.sysctl().set_never_ready(0xF0000808);
  SysCtlPeripheralEnable(0xF0000808);
  m.advance(sim::from_ms(1));
  EXPECT_FALSE(SysCtlPeripheralReady(0xF0000808));
  hw::write32(PORTJ + 0x400, 1);
  EXPECT_TRUE(mentions(m.diagnostics(), "GPIO port J: clock gate 0x400FE608 bit 8 is on but the peripheral is not ready"));
}

TEST_F(PeripheralTest, RomPeripheralPresentReadsThePresentRegister) {
  BusTrace trace(m);
  EXPECT_TRUE(rom::SysCtlPeripheralPresent(0xF0001800));   // UART0
  EXPECT_TRUE(rom::SysCtlPeripheralPresent(0xF000080E));   // GPIO Q
  EXPECT_FALSE(rom::SysCtlPeripheralPresent(0xF000080F));  // GPIO R: not on this part
  const auto a = without_rom(trace.accesses());
  EXPECT_EQ(a, (std::vector<Access>{R(0x400FE318, 0xFF), R(0x400FE308, 0x7FFF), R(0x400FE308, 0x7FFF)}));
}

TEST_F(PeripheralTest, RomPeripheralEnableIsTheFlashDriversStore) {
  BusTrace trace(m);
  rom::SysCtlPeripheralEnable(0xF0000808);
  EXPECT_EQ(without_rom(trace.accesses()), (std::vector<Access>{W(0x43FCC120, 1)}));
}

TEST_F(PeripheralTest, UnmodelledSystemControlRegisterIsReportedWithItsAddress) {
  hw::read32(0x400FE0F0);
  EXPECT_TRUE(mentions(m.diagnostics(), "system control: read of unmodelled register 0x400FE0F0"));
}

}  // namespace
}  // namespace kxtest
