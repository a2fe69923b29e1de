// The GPIO port model: pin levels, pulls, alternate functions, interrupts,
// commit protection and the bus apertures.
#include <cstdio>
#include <optional>

#include "driverlib/gpio.h"
#include "seam/hw.h"
#include "tests/support/sysctl_gpio_regs.h"

namespace kxtest {
namespace {

class GpioModel : public McuTest {
 protected:
  void SetUp() override { enable_gpio(); }
};

TEST_F(GpioModel, OutputPinDrivesItsLatchAndReportsEveryChange) {
  PinLog log(m);
  GPIOPinTypeGPIOOutput(PORTN, 0x02);
  GPIOPinWrite(PORTN, 0x02, 0x02);
  GPIOPinWrite(PORTN, 0x02, 0x02);  // no change, no report
  GPIOPinWrite(PORTN, 0x03, 0x00);  // pin 0 is an input: not reported
  using P = std::pair<std::string, int>;
  EXPECT_EQ(log.changes, (std::vector<P>{{"PN1", 0}, {"PN1", 1}, {"PN1", 0}}));
  EXPECT_EQ(mcu.gpio('N').driven(1), std::optional<bool>(false));
  EXPECT_EQ(mcu.gpio('N').driven(0), std::nullopt);
}

TEST_F(GpioModel, DataWindowReadsOnlyTheAddressedPins) {
  GPIOPinTypeGPIOOutput(PORTN, 0xFF);
  GPIOPinWrite(PORTN, 0xFF, 0xA5);
  EXPECT_EQ(GPIOPinRead(PORTN, 0x0F), 0x05);
  EXPECT_EQ(GPIOPinRead(PORTN, 0xF0), 0xA0);
  EXPECT_EQ(GPIOPinRead(PORTN, 0x00), 0x00);
  EXPECT_EQ(GPIOPinRead(PORTN, 0xFF), 0xA5);
  PinLog log(m);
  GPIOPinWrite(PORTN, 0x00, 0x5A);  // no pin selected: nothing changes
  EXPECT_EQ(GPIOPinRead(PORTN, 0xFF), 0xA5);
  EXPECT_TRUE(log.changes.empty());
}

struct InputCase {
  const char *name;
  std::uint32_t pin_type;          // GPIOPadConfigSet pin-type word
  std::optional<bool> external;    // what the outside puts on the pin
  int expected;
};

class GpioInput : public GpioModel, public ::testing::WithParamInterface<InputCase> {};

TEST_P(GpioInput, ReadsTheResolvedLevel) {
  const InputCase &c = GetParam();
  GPIODirModeSet(PORTJ, 0x01, 0);
  GPIOPadConfigSet(PORTJ, 0x01, 0x01, c.pin_type);
  mcu.gpio('J').set_external(0, c.external);
  EXPECT_EQ(GPIOPinRead(PORTJ, 0x01), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, GpioInput,
                         ::testing::Values(InputCase{"FloatingReadsLow", 0x08, std::nullopt, 0},
                                           InputCase{"PullUp", 0x0A, std::nullopt, 1},
                                           InputCase{"PullDown", 0x0C, std::nullopt, 0},
                                           InputCase{"PullUpHeldLow", 0x0A, false, 0},
                                           InputCase{"PullDownHeldHigh", 0x0C, true, 1},
                                           InputCase{"DigitalOffReadsZero", 0x02, true, 0},
                                           InputCase{"AnalogReadsZero", 0x00, true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioModel, AnalogIsAnalogModeWithTheDigitalFunctionOff) {
  GPIOPinTypeADC(PORTE, 0x08);
  EXPECT_TRUE(mcu.gpio('E').analog(3));
  EXPECT_FALSE(mcu.gpio('E').analog(2));
  GPIOPadConfigSet(PORTE, 0x08, 0x01, 0x08);
  EXPECT_FALSE(mcu.gpio('E').analog(3));
}

TEST_F(GpioModel, PeripheralSignalReachesThePinOnlyWhenMuxedToIt) {
  PinLog log(m);
  auto &a = mcu.gpio('A');
  a.drive_alternate(1, 1, true);
  EXPECT_EQ(a.driven(1), std::nullopt);  // still a plain input
  GPIOPinTypeUART(PORTA, 0x02);
  EXPECT_EQ(a.driven(1), std::nullopt);  // alternate, but muxed to function 0
  GPIOPinConfigure(0x00000401);
  EXPECT_EQ(a.driven(1), std::optional<bool>(true));
  a.drive_alternate(1, 1, false);
  a.drive_alternate(1, 3, true);  // another function's signal: no effect
  EXPECT_EQ(a.driven(1), std::optional<bool>(false));
  EXPECT_EQ(a.function(1), 1u);
  using P = std::pair<std::string, int>;
  EXPECT_EQ(log.changes, (std::vector<P>{{"PA1", 1}, {"PA1", 0}}));
}

TEST_F(GpioModel, OpenDrainDrivesOnlyLow) {
  GPIODirModeSet(PORTN, 0x01, 1);
  GPIOPadConfigSet(PORTN, 0x01, 0x01, 0x0B);  // open drain, pull-up
  GPIOPinWrite(PORTN, 0x01, 0x00);
  EXPECT_EQ(mcu.gpio('N').driven(0), std::optional<bool>(false));
  GPIOPinWrite(PORTN, 0x01, 0x01);
  EXPECT_EQ(mcu.gpio('N').driven(0), std::nullopt);
  EXPECT_TRUE(mcu.gpio('N').level(0));  // the pull-up
  mcu.gpio('N').set_external(0, false);
  EXPECT_EQ(GPIOPinRead(PORTN, 0x01), 0);
}

// ---- interrupts -------------------------------------------------------------

struct EdgeCase {
  const char *name;
  std::uint32_t int_type;
  std::vector<bool> levels;  // outside levels in turn, starting from the pull-up's 1
  std::uint32_t ris;
};

class GpioInterrupt : public GpioModel, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(GpioInterrupt, RawStatusFollowsTheConfiguredCondition) {
  const EdgeCase &c = GetParam();
  GPIODirModeSet(PORTJ, 0x01, 0);
  GPIOPadConfigSet(PORTJ, 0x01, 0x01, 0x0A);
  GPIOIntTypeSet(PORTJ, 0x01, c.int_type);
  GPIOIntClear(PORTJ, 0xFF);
  for (bool level : c.levels) mcu.gpio('J').set_external(0, level);
  EXPECT_EQ(GPIOIntStatus(PORTJ, false), c.ris);
  EXPECT_EQ(GPIOIntStatus(PORTJ, true), 0u);  // nothing enabled
}

INSTANTIATE_TEST_SUITE_P(Table, GpioInterrupt,
                         ::testing::Values(EdgeCase{"FallingEdgeSeen", 0x0, {false}, 1},
                                           EdgeCase{"RisingIgnoredByFalling", 0x0, {false, true}, 1},
                                           EdgeCase{"NoEdgeNoFlag", 0x0, {true}, 0},
                                           EdgeCase{"RisingEdgeSeen", 0x4, {false, true}, 1},
                                           EdgeCase{"FallingIgnoredByRising", 0x4, {false}, 0},
                                           EdgeCase{"BothEdgesFalling", 0x1, {false}, 1},
                                           EdgeCase{"LowLevelHeld", 0x2, {false}, 1},
                                           EdgeCase{"HighLevelWhileHigh", 0x6, {true}, 1},
                                           EdgeCase{"LowLevelNotWhileHigh", 0x2, {true}, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioModel, LevelInterruptStaysRaisedWhileTheLevelLasts) {
  GPIODirModeSet(PORTJ, 0x01, 0);
  GPIOPadConfigSet(PORTJ, 0x01, 0x01, 0x0A);
  GPIOIntTypeSet(PORTJ, 0x01, 0x2);
  mcu.gpio('J').set_external(0, false);
  GPIOIntClear(PORTJ, 0x01);
  EXPECT_EQ(GPIOIntStatus(PORTJ, false), 1u);
  mcu.gpio('J').set_external(0, std::nullopt);
  GPIOIntClear(PORTJ, 0x01);
  EXPECT_EQ(GPIOIntStatus(PORTJ, false), 0u);
}

TEST_F(GpioModel, MaskedStatusDrivesThePortInterruptLine) {
  GPIODirModeSet(PORTJ, 0x03, 0);
  GPIOPadConfigSet(PORTJ, 0x03, 0x01, 0x0A);
  GPIOIntTypeSet(PORTJ, 0x03, 0x0);
  GPIOIntClear(PORTJ, 0xFF);
  mcu.gpio('J').set_external(1, false);  // pin 1 not enabled
  EXPECT_EQ(GPIOIntStatus(PORTJ, false), 0x2u);
  EXPECT_FALSE(m.exceptions().pending(16 + 51));
  GPIOIntEnable(PORTJ, 0x01);
  mcu.gpio('J').set_external(0, false);
  EXPECT_EQ(GPIOIntStatus(PORTJ, true), 0x1u);
  EXPECT_TRUE(mcu.gpio('J').irq_line());
  EXPECT_TRUE(m.exceptions().pending(16 + 51));
  GPIOIntClear(PORTJ, 0x01);
  EXPECT_FALSE(mcu.gpio('J').irq_line());
  EXPECT_EQ(GPIOIntStatus(PORTJ, false), 0x2u);  // clear touches only its pins
}

struct IrqCase {
  char port;
  unsigned irq;
};

class PortIrq : public GpioModel, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(PortIrq, PortInterruptLineReachesItsNvicInput) {
  const auto [port, irq] = GetParam();
  const std::uint32_t base = g_pui32GPIOBaseAddrs[2 * sim::Kx5810::gpio_index_of(port)];
  GPIODirModeSet(base, 0x01, 0);
  GPIOPadConfigSet(base, 0x01, 0x01, 0x0A);
  GPIOIntEnable(base, 0x01);
  mcu.gpio(port).set_external(0, false);
  EXPECT_TRUE(m.exceptions().pending(16 + irq));
}

INSTANTIATE_TEST_SUITE_P(Ports, PortIrq,
                         ::testing::Values(IrqCase{'A', 0}, IrqCase{'E', 4}, IrqCase{'F', 30}, IrqCase{'J', 51},
                                           IrqCase{'N', 73}, IrqCase{'Q', 84}));

// ---- commit protection --------------------------------------------------------

TEST_F(GpioModel, LockedPinKeepsItsProtectedSettingsUntilUnlockedAndCommitted) {
  GPIOPadConfigSet(PORTD, 0xC0, 0x01, 0x08);
  EXPECT_EQ(m.bus().peek(PORTD + 0x51C), 0x40u);  // PD7's digital enable refused
  EXPECT_TRUE(mentions(m.diagnostics(), "committed-protected bits 0x00000080"));
  hw::write32(PORTD + 0x524, 0xFF);  // commit while locked: refused
  EXPECT_EQ(m.bus().peek(PORTD + 0x524), 0x7Fu);
  EXPECT_EQ(m.bus().peek(PORTD + 0x520), 1u);
  GPIOUnlockPin(PORTD, 0x80);
  EXPECT_EQ(m.bus().peek(PORTD + 0x520), 0u);
  GPIOPadConfigSet(PORTD, 0xC0, 0x01, 0x08);
  EXPECT_EQ(m.bus().peek(PORTD + 0x51C), 0xC0u);
}

// ---- apertures ------------------------------------------------------------------

TEST_F(GpioModel, PortAAnswersOnTheBusItsSelectBitNames) {
  hw::write32(PORTA_AHB + 0x400, 0x01);
  EXPECT_TRUE(mentions(m.diagnostics(), "GPIO port A is on the peripheral bus"));
  const auto before = m.diagnostics().size();
  hw::write32(GPIOHBCTL, 0x01);
  hw::write32(PORTA_AHB + 0x400, 0x03);
  EXPECT_EQ(m.diagnostics().size(), before);
  EXPECT_EQ(hw::read32(PORTA_AHB + 0x400), 0x03u);
  hw::read32(PORTA + 0x400);
  EXPECT_TRUE(mentions(m.diagnostics(), "GPIO port A is on the fast bus"));
}

// ---- reports ----------------------------------------------------------------------

TEST_F(GpioModel, UnmodelledRegisterIsReportedWithItsAddress) {
  EXPECT_EQ(hw::read32(PORTN + 0x530), 0u);
  EXPECT_TRUE(mentions(m.diagnostics(), "GPIO port N: read of unmodelled register 0x40064530"));
  hw::write32(PORTN + 0x414, 0xFF);
  EXPECT_TRUE(mentions(m.diagnostics(), "write of 0x000000FF to read-only RIS"));
}

TEST(GpioPartVariant, Kx4420PortHasNoKx5810Registers) {
  sim::Machine machine(sim::MachineConfig{139});
  sim::GpioPort port(machine, {'F', 0x40025000, 0x01, false});
  machine.bus().map(0x40025000, sim::GpioPort::kSize, port, "GPIO port F");
  for (std::uint32_t offset : {0x53Cu, 0x540u, 0x544u, 0xFC4u}) {
    EXPECT_EQ(hw::read32(0x40025000 + offset), 0u);
    char text[64];
    std::snprintf(text, sizeof text, "unmodelled register 0x%08X", 0x40025000 + offset);
    EXPECT_TRUE(mentions(machine.diagnostics(), text)) << text;
  }
  EXPECT_EQ(hw::read32(0x40025524), 0xFEu);  // PF0 locked
}

}  // namespace
}  // namespace kxtest
