// Peripheral clock gates: the enable's single bit-band store, the ready
// bit's delay, and the bus fault on a gated peripheral.
#include "driverlib/rom.h"
#include "driverlib/sysctl.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "seam/hw.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

// A group is the offset of its register within the block, so the GPIO group gives 0x400FE608, the
// address named in the fault messages below.
constexpr std::uint32_t gate_register(std::uint32_t group) { return SYSCTL_BASE + SYSCTL_O_RCGC + group; }
// The word of the peripheral bit-band region that stands for bit `bit` of the word at `addr`.
constexpr std::uint32_t alias_of(std::uint32_t addr, std::uint32_t bit) {
  // Each bit has a 32-bit word of its own, so a byte offset grows 32 times and a bit number 4
  // times. Bit 8 of 0x400FE608 is at 0x42000000 + 0xFE608 * 32 + 32 = 0x43FCC120.
  return PERIPH_BITBAND_BASE + (addr - PERIPH_BASE) * 32 + bit * 4;
}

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
  // A single store with no read before it: an interrupt cannot slip between a read and a write and
  // lose another gate's bit.
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{W(c.alias, 1)}));
  // Comparing the whole register works because the other gates of the group are still off at this
  // point.
  EXPECT_EQ(m.bus().peek(c.gate_register), 1u << c.bit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeripheralEnable,
    ::testing::Values(EnableCase{SYSCTL_PERIPH_TIMER0, alias_of(gate_register(SYSCTL_GROUP_TIMER), 0),
                                 gate_register(SYSCTL_GROUP_TIMER), 0},
                      EnableCase{SYSCTL_PERIPH_GPIOA, alias_of(gate_register(SYSCTL_GROUP_GPIO), 0),
                                 gate_register(SYSCTL_GROUP_GPIO), 0},
                      EnableCase{SYSCTL_PERIPH_GPIOJ, alias_of(gate_register(SYSCTL_GROUP_GPIO), 8),
                                 gate_register(SYSCTL_GROUP_GPIO), 8},
                      EnableCase{SYSCTL_PERIPH_GPIOQ, alias_of(gate_register(SYSCTL_GROUP_GPIO), 14),
                                 gate_register(SYSCTL_GROUP_GPIO), 14},
                      EnableCase{SYSCTL_PERIPH_UART0, alias_of(gate_register(SYSCTL_GROUP_UART), 0),
                                 gate_register(SYSCTL_GROUP_UART), 0},
                      EnableCase{SYSCTL_PERIPH_ADC0, alias_of(gate_register(SYSCTL_GROUP_ADC), 0),
                                 gate_register(SYSCTL_GROUP_ADC), 0}));

TEST_F(PeripheralTest, EnableLeavesTheOtherBitsOfTheGateRegister) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPION);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOJ);
  EXPECT_EQ(m.bus().peek(gate_register(SYSCTL_GROUP_GPIO)), (1u << 0) | (1u << 8) | (1u << 12));
}

TEST_F(PeripheralTest, AdcIsNotReadyOnTheFirstPollButSoonAfter) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_ADC0);
  BusTrace trace(m);
  EXPECT_FALSE(SysCtlPeripheralReady(SYSCTL_PERIPH_ADC0));
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(alias_of(SYSCTL_BASE + SYSCTL_O_PR + SYSCTL_GROUP_ADC, 0),
                                                     0)}));  // one read of the ready alias
  // Counts the polls answered not ready, starting with the traced one. The checks ask for 2 to 9
  // of them, and the cap of 100 ends the loop if the ready bit never rises.
  int polls = 1;
  while (!SysCtlPeripheralReady(SYSCTL_PERIPH_ADC0) && polls < 100) ++polls;
  EXPECT_GT(polls, 1);
  EXPECT_LT(polls, 10);
}

TEST_F(PeripheralTest, GpioPortAnswersOnTheAccessAfterItsEnable) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOJ);
  // Reading the ready bit is itself an access after the enable, and the port is already up, unlike
  // the ADC above.
  EXPECT_TRUE(SysCtlPeripheralReady(SYSCTL_PERIPH_GPIOJ));
  hw::read32(GPIO_PORTJ_BASE + GPIO_O_DIR);
  EXPECT_TRUE(m.diagnostics().empty());
}

// Outlives a single test, so the test sets it to 0 before the access; the handler takes no
// argument through which it could report.
int g_hard_faults = 0;
void count_hard_fault() { ++g_hard_faults; }

TEST_F(PeripheralTest, AccessToAGatedPortIsABusFaultNamingIt) {
  std::vector<sim::Handler> vectors(sim::Kx5810::kVectorCount, nullptr);
  // Vector 3 is the hard fault, where a bus fault goes while its own handler is not enabled.
  vectors[3] = count_hard_fault;
  core.set_vectors(vectors.data(), sim::Kx5810::kVectorCount);
  g_hard_faults = 0;
  hw::read32(GPIO_PORTN_BASE + GPIO_O_DIR);
  EXPECT_EQ(g_hard_faults, 1);
  ASSERT_FALSE(m.diagnostics().empty());
  EXPECT_TRUE(mentions(m.diagnostics(), "bus fault on read of 0x40064400"));
  EXPECT_TRUE(mentions(m.diagnostics(), "GPIO port N"));
  EXPECT_TRUE(mentions(m.diagnostics(), "clock gate 0x400FE608 bit 12 is off"));
}

TEST_F(PeripheralTest, NeverReadyKnobKeepsTheReadyBitDownAndThePortGated) {
  mcu.sysctl().set_never_ready(SYSCTL_PERIPH_GPIOJ);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOJ);
  // Far longer than the few polls the ADC needs, so a ready bit still down is the knob's effect
  // and not a poll made too early.
  core.advance(sim::from_ms(1));
  EXPECT_FALSE(SysCtlPeripheralReady(SYSCTL_PERIPH_GPIOJ));
  // The gate is on this time, so the message is the not-ready one rather than the one for a gate
  // that is off.
  hw::write32(GPIO_PORTJ_BASE + GPIO_O_DIR, 1);
  EXPECT_TRUE(
      mentions(m.diagnostics(), "GPIO port J: clock gate 0x400FE608 bit 8 is on but the peripheral is not ready"));
}

TEST_F(PeripheralTest, RomPeripheralPresentReadsThePresentRegister) {
  BusTrace trace(m);
  EXPECT_TRUE(rom::SysCtlPeripheralPresent(SYSCTL_PERIPH_UART0));                    // UART0
  EXPECT_TRUE(rom::SysCtlPeripheralPresent(SYSCTL_PERIPH_GPIOQ));                    // GPIO Q
  // The present register reads 0x7FFF, bits 0 to 14 for ports A to Q; bit 15 is clear, so port R
  // is absent.
  EXPECT_FALSE(rom::SysCtlPeripheralPresent(sysctl_periph(SYSCTL_GROUP_GPIO, 15)));  // GPIO R: not on this part
  const auto a = without_rom(trace.accesses());
  EXPECT_EQ(a, (std::vector<Access>{R(SYSCTL_BASE + SYSCTL_O_PP + SYSCTL_GROUP_UART, 0xFF),
                                    R(SYSCTL_BASE + SYSCTL_O_PP + SYSCTL_GROUP_GPIO, 0x7FFF),
                                    R(SYSCTL_BASE + SYSCTL_O_PP + SYSCTL_GROUP_GPIO, 0x7FFF)}));
}

TEST_F(PeripheralTest, RomPeripheralEnableIsTheFlashDriversStore) {
  BusTrace trace(m);
  rom::SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOJ);
  EXPECT_EQ(without_rom(trace.accesses()), (std::vector<Access>{W(alias_of(gate_register(SYSCTL_GROUP_GPIO), 8), 1)}));
}

TEST_F(PeripheralTest, UnmodelledSystemControlRegisterIsReportedWithItsAddress) {
  hw::read32(SYSCTL_BASE + 0x0F0);  // no register there
  EXPECT_TRUE(mentions(m.diagnostics(), "system control: read of unmodelled register 0x400FE0F0"));
}

}  // namespace
}  // namespace kxtest
