// GPIO driver operations: their exact register sequences.
#include <functional>

#include "driverlib/gpio.h"
#include "seam/hw.h"
#include "tests/support/sysctl_gpio_regs.h"

namespace kxtest {
namespace {

constexpr std::uint32_t N(std::uint32_t offset) { return PORTN + offset; }
constexpr std::uint32_t J(std::uint32_t offset) { return PORTJ + offset; }

struct SequenceCase {
  const char *name;
  std::function<void()> setup;  // untraced
  std::function<void()> call;
  std::vector<Access> expected;
};

class GpioSequence : public McuTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(GpioSequence, MakesExactlyTheDocumentedAccesses) {
  const SequenceCase &c = GetParam();
  enable_gpio();
  if (c.setup) c.setup();
  BusTrace trace(m);
  c.call();
  EXPECT_EQ(trace.accesses(), c.expected);
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

INSTANTIATE_TEST_SUITE_P(
    Table, GpioSequence,
    ::testing::Values(
        SequenceCase{"DirModeOutput", nullptr, [] { GPIODirModeSet(PORTN, 0x03, GPIO_DIR_MODE_OUT); },
                     {R(N(0x400), 0), W(N(0x400), 0x03), R(N(0x420), 0), W(N(0x420), 0)}},
        SequenceCase{"DirModeHardware", nullptr, [] { GPIODirModeSet(PORTN, 0x03, GPIO_DIR_MODE_HW); },
                     {R(N(0x400), 0), W(N(0x400), 0), R(N(0x420), 0), W(N(0x420), 0x03)}},
        SequenceCase{"DirModeThreeSetsBoth", nullptr, [] { GPIODirModeSet(PORTN, 0x81, GPIO_DIR_MODE_OUT | GPIO_DIR_MODE_HW); },
                     {R(N(0x400), 0), W(N(0x400), 0x81), R(N(0x420), 0), W(N(0x420), 0x81)}},
        SequenceCase{"DirModeInputClearsOnlyItsPins", [] { hw::write32(N(0x400), 0xFF); },
                     [] { GPIODirModeSet(PORTN, 0x0C, GPIO_DIR_MODE_IN); },
                     {R(N(0x400), 0xFF), W(N(0x400), 0xF3), R(N(0x420), 0), W(N(0x420), 0)}},
        SequenceCase{"PinWriteIsOneStore", nullptr, [] { GPIOPinWrite(PORTN, 0x03, 0x01); },
                     {W(N(0x00C), 0x01)}},
        SequenceCase{"PinWriteWithNoPinsWritesTheBase", nullptr, [] { GPIOPinWrite(PORTN, 0x00, 0xFF); },
                     {W(N(0x000), 0xFF)}},
        SequenceCase{"PinReadIsOneLoad", nullptr, [] { GPIOPinRead(PORTN, 0x81); }, {R(N(0x204), 0)}},
        SequenceCase{"PinConfigurePeripheralBus", nullptr, [] { GPIOPinConfigure(GPIO_PA1_U0TX); },
                     {R(GPIOHBCTL, 0), R(PORTA + 0x52C, 0), W(PORTA + 0x52C, 0x10)}},
        SequenceCase{"PinConfigureFastBus", [] { hw::write32(GPIOHBCTL, 0x1); },
                     [] { GPIOPinConfigure(GPIO_PA1_U0TX); },
                     {R(GPIOHBCTL, 1), R(PORTA_AHB + 0x52C, 0), W(PORTA_AHB + 0x52C, 0x10)}},
        SequenceCase{"PinConfigureReplacesOnlyItsField", [] { hw::write32(0x40062000 + 0x52C, 0x77777777); },
                     [] { GPIOPinConfigure(GPIO_PL4_T0A); },
                     {R(GPIOHBCTL, 0), R(0x40062000 + 0x52C, 0x77777777), W(0x40062000 + 0x52C, 0x77737777)}},
        SequenceCase{"UnlockPin", nullptr, [] { GPIOUnlockPin(PORTD, 0x80); },
                     {W(PORTD + 0x520, 0x4C4F434B), R(PORTD + 0x524, 0x7F), W(PORTD + 0x524, 0xFF)}},
        SequenceCase{"IntTypeFallingEdgeClearsEverything",
                     [] {
                       for (std::uint32_t o : {0x404u, 0x408u, 0x40Cu}) hw::write32(J(o), 0xFF);
                       hw::write32(J(0x538), 1);
                     },
                     [] { GPIOIntTypeSet(PORTJ, 0x03, GPIO_FALLING_EDGE); },
                     {R(J(0x408), 0xFF), W(J(0x408), 0xFC), R(J(0x404), 0xFF), W(J(0x404), 0xFC),
                      R(J(0x40C), 0xFF), W(J(0x40C), 0xFC), R(J(0x538), 1), W(J(0x538), 0)}},
        SequenceCase{"IntTypeHighLevelDiscrete", nullptr, [] { GPIOIntTypeSet(PORTJ, 0x01, GPIO_HIGH_LEVEL | GPIO_DISCRETE_INT); },
                     {R(J(0x408), 0), W(J(0x408), 0), R(J(0x404), 0), W(J(0x404), 0x01), R(J(0x40C), 0),
                      W(J(0x40C), 0x01), R(J(0x538), 0), W(J(0x538), 1)}},
        SequenceCase{"IntTypeBothEdges", nullptr, [] { GPIOIntTypeSet(PORTJ, 0x02, GPIO_BOTH_EDGES); },
                     {R(J(0x408), 0), W(J(0x408), 0x02), R(J(0x404), 0), W(J(0x404), 0), R(J(0x40C), 0),
                      W(J(0x40C), 0), R(J(0x538), 0), W(J(0x538), 0)}},
        SequenceCase{"IntEnable", [] { hw::write32(J(0x410), 0x04); }, [] { GPIOIntEnable(PORTJ, 0x03); },
                     {R(J(0x410), 0x04), W(J(0x410), 0x07)}},
        SequenceCase{"IntStatusMasked", nullptr, [] { GPIOIntStatus(PORTJ, true); }, {R(J(0x418), 0)}},
        SequenceCase{"IntStatusRaw", nullptr, [] { GPIOIntStatus(PORTJ, false); }, {R(J(0x414), 0)}},
        SequenceCase{"IntClearIsOneStore", nullptr, [] { GPIOIntClear(PORTJ, 0x03); }, {W(J(0x41C), 0x03)}},
        SequenceCase{"PadConfig12mAPushPull", nullptr, [] { GPIOPadConfigSet(PORTN, 0x03, GPIO_STRENGTH_12MA, GPIO_PIN_TYPE_STD); },
                     {R(DID0, KX5810_DID0),
                      R(N(0xFC4), 0x0), W(N(0xFC4), 0x0), R(N(0xFC4), 0x0), W(N(0xFC4), 0x3),  // pin 0
                      R(N(0xFC4), 0x3), W(N(0xFC4), 0x3), R(N(0xFC4), 0x3), W(N(0xFC4), 0xF),  // pin 1
                      R(N(0x500), 0xFF), W(N(0x500), 0xFF), R(N(0x504), 0), W(N(0x504), 0x03),
                      R(N(0x508), 0), W(N(0x508), 0x03), R(N(0x518), 0), W(N(0x518), 0),
                      R(DID0, KX5810_DID0), R(N(0x53C), 0), W(N(0x53C), 0x03),
                      R(N(0x50C), 0), W(N(0x50C), 0), R(N(0x510), 0), W(N(0x510), 0),
                      R(N(0x514), 0), W(N(0x514), 0), R(N(0x51C), 0), W(N(0x51C), 0x03),
                      R(DID0, KX5810_DID0), R(N(0x544), 0), W(N(0x544), 0), R(N(0x540), 0), W(N(0x540), 0),
                      R(N(0x528), 0), W(N(0x528), 0)}},
        SequenceCase{"PadConfigExtensionFieldOfPin7", [] { hw::write32(N(0xFC4), 0xFFFF); },
                     [] { GPIOPadConfigSet(PORTN, 0x80, 0x20, 0x00); },
                     {R(DID0, KX5810_DID0), R(N(0xFC4), 0xFFFF), W(N(0xFC4), 0x3FFF), R(N(0xFC4), 0x3FFF),
                      W(N(0xFC4), 0x7FFF),
                      R(N(0x500), 0xFF), W(N(0x500), 0x7F), R(N(0x504), 0), W(N(0x504), 0),
                      R(N(0x508), 0), W(N(0x508), 0), R(N(0x518), 0), W(N(0x518), 0),
                      R(DID0, KX5810_DID0), R(N(0x53C), 0), W(N(0x53C), 0),
                      R(N(0x50C), 0), W(N(0x50C), 0), R(N(0x510), 0), W(N(0x510), 0),
                      R(N(0x514), 0), W(N(0x514), 0), R(N(0x51C), 0), W(N(0x51C), 0),
                      R(DID0, KX5810_DID0), R(N(0x544), 0), W(N(0x544), 0), R(N(0x540), 0), W(N(0x540), 0),
                      R(N(0x528), 0), W(N(0x528), 0x80)}},
        SequenceCase{"PadConfigWakeOnHighLevel", nullptr, [] { GPIOPadConfigSet(PORTJ, 0x01, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_STD | GPIO_TYPE_WAKE_HIGH); },
                     {R(DID0, KX5810_DID0), R(J(0xFC4), 0), W(J(0xFC4), 0), R(J(0xFC4), 0), W(J(0xFC4), 0),
                      R(J(0x500), 0xFF), W(J(0x500), 0xFF), R(J(0x504), 0), W(J(0x504), 0),
                      R(J(0x508), 0), W(J(0x508), 0), R(J(0x518), 0), W(J(0x518), 0),
                      R(DID0, KX5810_DID0), R(J(0x53C), 0), W(J(0x53C), 0),
                      R(J(0x50C), 0), W(J(0x50C), 0), R(J(0x510), 0), W(J(0x510), 0),
                      R(J(0x514), 0), W(J(0x514), 0), R(J(0x51C), 0), W(J(0x51C), 0x01),
                      R(DID0, KX5810_DID0), R(J(0x544), 0), W(J(0x544), 0x01), R(J(0x540), 0), W(J(0x540), 0x01),
                      R(J(0x528), 0), W(J(0x528), 0)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(McuTest, PadConfigOnAKx4420LeavesTheKx5810RegistersAndSetsDrivesInOrder) {
  enable_gpio();
  mcu.sysctl().set_identity_kx4420(true);
  BusTrace trace(m);
  GPIOPadConfigSet(PORTN, 0x03, 0x77, 0x08);
  const std::vector<Access> expected = {
      R(DID0, KX4420_DID0),
      R(N(0x500), 0xFF), W(N(0x500), 0xFF), R(N(0x504), 0), W(N(0x504), 0x03),
      R(N(0x508), 0), W(N(0x508), 0x03), R(N(0x518), 0), W(N(0x518), 0),
      R(DID0, KX4420_DID0),
      R(N(0x50C), 0), W(N(0x50C), 0), R(N(0x510), 0), W(N(0x510), 0),
      R(N(0x514), 0), W(N(0x514), 0), R(N(0x51C), 0), W(N(0x51C), 0x03),
      R(DID0, KX4420_DID0),
      R(N(0x528), 0), W(N(0x528), 0),
  };
  EXPECT_EQ(trace.accesses(), expected);
}

TEST_F(McuTest, AnalogPinTypeSetsAnalogModeAndClearsDigitalPullsAndOpenDrain) {
  enable_gpio();
  GPIOPadConfigSet(PORTE, 0x0F, 0x01, 0x0F);  // digital, open drain, both pulls
  GPIOPadConfigSet(PORTE, 0x03, 0x01, 0x00);
  EXPECT_EQ(m.bus().peek(PORTE + 0x528), 0x03u);  // analog mode
  EXPECT_EQ(m.bus().peek(PORTE + 0x51C), 0x0Cu);  // digital enable
  EXPECT_EQ(m.bus().peek(PORTE + 0x510), 0x0Cu);  // pull-up
  EXPECT_EQ(m.bus().peek(PORTE + 0x514), 0x0Cu);  // pull-down
  EXPECT_EQ(m.bus().peek(PORTE + 0x50C), 0x0Cu);  // open drain
  GPIOPadConfigSet(PORTE, 0x01, 0x01, 0x08);      // any non-zero type leaves analog mode
  EXPECT_EQ(m.bus().peek(PORTE + 0x528), 0x02u);
}

struct PinTypeCase {
  const char *name;
  void (*fn)(uint32_t, uint8_t);
  std::uint32_t dir, afsel, den, amsel, dr4r, pc;
};

class PinTypes : public McuTest, public ::testing::WithParamInterface<PinTypeCase> {};

TEST_P(PinTypes, SetDirectionAndPad) {
  const PinTypeCase &c = GetParam();
  enable_gpio();
  hw::write32(N(0x528), 0x01);  // analog before
  c.fn(PORTN, 0x01);
  EXPECT_EQ(m.bus().peek(N(0x400)), c.dir);
  EXPECT_EQ(m.bus().peek(N(0x420)), c.afsel);
  EXPECT_EQ(m.bus().peek(N(0x51C)), c.den);
  EXPECT_EQ(m.bus().peek(N(0x528)), c.amsel);
  EXPECT_EQ(m.bus().peek(N(0x504)), c.dr4r);
  EXPECT_EQ(m.bus().peek(N(0xFC4)), c.pc);
}

INSTANTIATE_TEST_SUITE_P(Table, PinTypes,
                         ::testing::Values(PinTypeCase{"ADC", GPIOPinTypeADC, 0, 0, 0, 1, 0, 0},
                                           PinTypeCase{"EthernetLED", GPIOPinTypeEthernetLED, 0, 1, 1, 0, 1, 3},
                                           PinTypeCase{"Timer", GPIOPinTypeTimer, 0, 1, 1, 0, 0, 0},
                                           PinTypeCase{"UART", GPIOPinTypeUART, 0, 1, 1, 0, 0, 0},
                                           PinTypeCase{"GPIOInput", GPIOPinTypeGPIOInput, 0, 0, 1, 0, 0, 0},
                                           PinTypeCase{"GPIOOutput", GPIOPinTypeGPIOOutput, 1, 0, 1, 0, 0, 0},
                                           PinTypeCase{"USBDigital", GPIOPinTypeUSBDigital, 0, 1, 1, 0, 0, 0},
                                           PinTypeCase{"USBAnalog", GPIOPinTypeUSBAnalog, 0, 1, 0, 1, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GpioTable, HoldsBothAddressesOfEveryPort) {
  EXPECT_EQ(g_pui32GPIOBaseAddrs[0], 0x40004000u);
  EXPECT_EQ(g_pui32GPIOBaseAddrs[1], 0x40058000u);
  EXPECT_EQ(g_pui32GPIOBaseAddrs[2 * 8], 0x4003D000u);
  EXPECT_EQ(g_pui32GPIOBaseAddrs[2 * 8 + 1], 0x40060000u);
  for (unsigned p = 9; p < 18; ++p) {
    EXPECT_EQ(g_pui32GPIOBaseAddrs[2 * p], 0x40061000u + (p - 9) * 0x1000) << p;
    EXPECT_EQ(g_pui32GPIOBaseAddrs[2 * p + 1], g_pui32GPIOBaseAddrs[2 * p]) << p;
  }
}

}  // namespace
}  // namespace kxtest
