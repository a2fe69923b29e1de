// GPIO driver operations: their exact register sequences.
#include <functional>

#include "driverlib/gpio.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "seam/hw.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

// Drives the GPIO driver against the simulated machine and checks the bus traffic or the register
// contents it leaves. A row of the sequence table gives an optional preparation, one driver call
// and the full ordered list of accesses, and the parameterized test records only the call. Reads
// carry the value the model returned, so reset values and earlier writes are part of what is
// compared. Later tests repeat a pad setup under the other chip identity, or make several calls
// and peek at the registers afterwards. The last test checks the driver's port address table and
// makes no driver call.
constexpr std::uint32_t DID0 = SYSCTL_BASE + SYSCTL_O_DID0;
constexpr std::uint32_t GPIOHBCTL = SYSCTL_BASE + SYSCTL_O_GPIOHBCTL;
constexpr std::uint32_t N(std::uint32_t offset) { return GPIO_PORTN_BASE + offset; }
constexpr std::uint32_t J(std::uint32_t offset) { return GPIO_PORTJ_BASE + offset; }

// One row of the sequence table. An expected list is compared entry by entry, so an added, dropped
// or reordered access fails the row even when the registers end up with the same contents.
struct SequenceCase {
  const char *name;
  // May be null, in which case the call starts from the state that enable_gpio() leaves.
  std::function<void()> setup;  // untraced
  std::function<void()> call;
  // R entries hold the value read and W entries the value stored. A read-modify-write that changes
  // nothing therefore still takes two entries, such as a read of 0 followed by a write of 0.
  std::vector<Access> expected;
};

class GpioSequence : public McuTest, public ::testing::WithParamInterface<SequenceCase> {};

// The port must be enabled and prepared before the trace object exists, because recording starts
// with its construction. In DirModeInputClearsOnlyItsPins, the preparing write of 0xFF to the
// direction register is thus missing from the expected list, but the first recorded read returns
// that 0xFF.
TEST_P(GpioSequence, MakesExactlyTheDocumentedAccesses) {
  const SequenceCase &c = GetParam();
  enable_gpio();
  // A null std::function tests false here; calling it would throw std::bad_function_call.
  if (c.setup) c.setup();
  BusTrace trace(m);
  c.call();
  EXPECT_EQ(trace.accesses(), c.expected);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

// In the mode rows, bit 0 of the mode goes to DIR and bit 1 to AFSEL, for the named pins only:
// clearing 0x0C in 0xFF leaves 0xF3. A pin configuration word holds the port from bit 16, the
// shift from bit 8 and the function in the low bits. So 0x000A1003 is port 10 (L), shift 16,
// function 3, and turns 0x77777777 into 0x77737777. Bit 0 of GPIOHBCTL sends port A's access to
// its AHB address. Pin reads and writes take one access because the address carries the pin mask.
INSTANTIATE_TEST_SUITE_P(
    Table, GpioSequence,
    ::testing::Values(
        SequenceCase{"DirModeOutput",
                     nullptr,
                     [] { GPIODirModeSet(GPIO_PORTN_BASE, 0x03, 1); },
                     {R(N(GPIO_O_DIR), 0), W(N(GPIO_O_DIR), 0x03), R(N(GPIO_O_AFSEL), 0), W(N(GPIO_O_AFSEL), 0)}},
        SequenceCase{"DirModeHardware",
                     nullptr,
                     [] { GPIODirModeSet(GPIO_PORTN_BASE, 0x03, 2); },
                     {R(N(GPIO_O_DIR), 0), W(N(GPIO_O_DIR), 0), R(N(GPIO_O_AFSEL), 0), W(N(GPIO_O_AFSEL), 0x03)}},
        SequenceCase{"DirModeThreeSetsBoth",
                     nullptr,
                     [] { GPIODirModeSet(GPIO_PORTN_BASE, 0x81, 3); },
                     {R(N(GPIO_O_DIR), 0), W(N(GPIO_O_DIR), 0x81), R(N(GPIO_O_AFSEL), 0), W(N(GPIO_O_AFSEL), 0x81)}},
        SequenceCase{"DirModeInputClearsOnlyItsPins",
                     [] { hw::write32(N(GPIO_O_DIR), 0xFF); },
                     [] { GPIODirModeSet(GPIO_PORTN_BASE, 0x0C, 0); },
                     {R(N(GPIO_O_DIR), 0xFF), W(N(GPIO_O_DIR), 0xF3), R(N(GPIO_O_AFSEL), 0), W(N(GPIO_O_AFSEL), 0)}},
        SequenceCase{"PinWriteIsOneStore",
                     nullptr,
                     [] { GPIOPinWrite(GPIO_PORTN_BASE, 0x03, 0x01); },
                     {W(gpio_data(GPIO_PORTN_BASE, 0x03), 0x01)}},
        SequenceCase{"PinWriteWithNoPinsWritesTheBase",
                     nullptr,
                     [] { GPIOPinWrite(GPIO_PORTN_BASE, 0x00, 0xFF); },
                     {W(gpio_data(GPIO_PORTN_BASE, 0x00), 0xFF)}},
        SequenceCase{"PinReadIsOneLoad",
                     nullptr,
                     [] { GPIOPinRead(GPIO_PORTN_BASE, 0x81); },
                     {R(gpio_data(GPIO_PORTN_BASE, 0x81), 0)}},
        SequenceCase{"PinConfigurePeripheralBus",
                     nullptr,
                     [] { GPIOPinConfigure(0x00000401); },
                     {R(GPIOHBCTL, 0), R(GPIO_PORTA_BASE + GPIO_O_PCTL, 0), W(GPIO_PORTA_BASE + GPIO_O_PCTL, 0x10)}},
        SequenceCase{
            "PinConfigureFastBus",
            [] { hw::write32(GPIOHBCTL, 0x1); },
            [] { GPIOPinConfigure(0x00000401); },
            {R(GPIOHBCTL, 1), R(GPIO_PORTA_AHB_BASE + GPIO_O_PCTL, 0), W(GPIO_PORTA_AHB_BASE + GPIO_O_PCTL, 0x10)}},
        SequenceCase{"PinConfigureReplacesOnlyItsField",
                     [] { hw::write32(GPIO_PORTL_BASE + GPIO_O_PCTL, 0x77777777); },
                     [] { GPIOPinConfigure(0x000A1003); },
                     {R(GPIOHBCTL, 0), R(GPIO_PORTL_BASE + GPIO_O_PCTL, 0x77777777),
                      W(GPIO_PORTL_BASE + GPIO_O_PCTL, 0x77737777)}},
        SequenceCase{"UnlockPin",
                     nullptr,
                     [] { GPIOUnlockPin(GPIO_PORTD_BASE, 0x80); },
                     {W(GPIO_PORTD_BASE + GPIO_O_LOCK, GPIO_LOCK_KEY), R(GPIO_PORTD_BASE + GPIO_O_CR, 0x7F),
                      W(GPIO_PORTD_BASE + GPIO_O_CR, 0xFF)}},
        SequenceCase{"IntTypeFallingEdgeClearsEverything",
                     [] {
                       // All bits start set so that clearing shows: type 0 on pins 0x03 must leave
                       // 0xFC in each of the three registers. In the type word, bit 0 goes to IBE,
                       // bit 1 to IS and bit 2 to IEV, so 0x10006 in the next row sets IS and IEV
                       // but not IBE.
                       for (std::uint32_t o : {GPIO_O_IS, GPIO_O_IBE, GPIO_O_IEV}) hw::write32(J(o), 0xFF);
                       // SI follows bit 16 of the type and is written as a whole, not per pin.
                       // Starting from 1 shows that a type without that bit writes it back to 0.
                       hw::write32(J(GPIO_O_SI), 1);
                     },
                     [] { GPIOIntTypeSet(GPIO_PORTJ_BASE, 0x03, 0x0); },
                     {R(J(GPIO_O_IBE), 0xFF), W(J(GPIO_O_IBE), 0xFC), R(J(GPIO_O_IS), 0xFF), W(J(GPIO_O_IS), 0xFC),
                      R(J(GPIO_O_IEV), 0xFF), W(J(GPIO_O_IEV), 0xFC), R(J(GPIO_O_SI), 1), W(J(GPIO_O_SI), 0)}},
        SequenceCase{"IntTypeHighLevelDiscrete",
                     nullptr,
                     [] { GPIOIntTypeSet(GPIO_PORTJ_BASE, 0x01, 0x10006); },
                     {R(J(GPIO_O_IBE), 0), W(J(GPIO_O_IBE), 0), R(J(GPIO_O_IS), 0), W(J(GPIO_O_IS), 0x01),
                      R(J(GPIO_O_IEV), 0), W(J(GPIO_O_IEV), 0x01), R(J(GPIO_O_SI), 0), W(J(GPIO_O_SI), 1)}},
        SequenceCase{"IntTypeBothEdges",
                     nullptr,
                     [] { GPIOIntTypeSet(GPIO_PORTJ_BASE, 0x02, 0x1); },
                     {R(J(GPIO_O_IBE), 0), W(J(GPIO_O_IBE), 0x02), R(J(GPIO_O_IS), 0), W(J(GPIO_O_IS), 0),
                      R(J(GPIO_O_IEV), 0), W(J(GPIO_O_IEV), 0), R(J(GPIO_O_SI), 0), W(J(GPIO_O_SI), 0)}},
        SequenceCase{"IntEnable",
                     [] { hw::write32(J(GPIO_O_IM), 0x04); },
                     [] { GPIOIntEnable(GPIO_PORTJ_BASE, 0x03); },
                     {R(J(GPIO_O_IM), 0x04), W(J(GPIO_O_IM), 0x07)}},
        SequenceCase{"IntStatusMasked", nullptr, [] { GPIOIntStatus(GPIO_PORTJ_BASE, true); }, {R(J(GPIO_O_MIS), 0)}},
        SequenceCase{"IntStatusRaw", nullptr, [] { GPIOIntStatus(GPIO_PORTJ_BASE, false); }, {R(J(GPIO_O_RIS), 0)}},
        SequenceCase{
            "IntClearIsOneStore", nullptr, [] { GPIOIntClear(GPIO_PORTJ_BASE, 0x03); }, {W(J(GPIO_O_ICR), 0x03)}},
        SequenceCase{
            "PadConfig12mAPushPull",
            nullptr,
            [] { GPIOPadConfigSet(GPIO_PORTN_BASE, 0x03, 0x77, 0x08); },
            {R(DID0, kKx5810Did0),    R(N(GPIO_O_PC), 0x0),    W(N(GPIO_O_PC), 0x0),     R(N(GPIO_O_PC), 0x0),
             W(N(GPIO_O_PC), 0x3),                                                                              // pin 0
             R(N(GPIO_O_PC), 0x3),    W(N(GPIO_O_PC), 0x3),    R(N(GPIO_O_PC), 0x3),     W(N(GPIO_O_PC), 0xF),  // pin 1
             R(N(GPIO_O_DR2R), 0xFF), W(N(GPIO_O_DR2R), 0xFF), R(N(GPIO_O_DR4R), 0),     W(N(GPIO_O_DR4R), 0x03),
             R(N(GPIO_O_DR8R), 0),    W(N(GPIO_O_DR8R), 0x03), R(N(GPIO_O_SLR), 0),      W(N(GPIO_O_SLR), 0),
             R(DID0, kKx5810Did0),    R(N(GPIO_O_DR12R), 0),   W(N(GPIO_O_DR12R), 0x03), R(N(GPIO_O_ODR), 0),
             W(N(GPIO_O_ODR), 0),     R(N(GPIO_O_PUR), 0),     W(N(GPIO_O_PUR), 0),      R(N(GPIO_O_PDR), 0),
             W(N(GPIO_O_PDR), 0),     R(N(GPIO_O_DEN), 0),     W(N(GPIO_O_DEN), 0x03),   R(DID0, kKx5810Did0),
             R(N(GPIO_O_WAKELVL), 0), W(N(GPIO_O_WAKELVL), 0), R(N(GPIO_O_WAKEPEN), 0),  W(N(GPIO_O_WAKEPEN), 0),
             R(N(GPIO_O_AMSEL), 0),   W(N(GPIO_O_AMSEL), 0)}},
        SequenceCase{
            "PadConfigExtensionFieldOfPin7",
            [] { hw::write32(N(GPIO_O_PC), 0xFFFF); },
            [] { GPIOPadConfigSet(GPIO_PORTN_BASE, 0x80, 0x20, 0x00); },
            {R(DID0, kKx5810Did0),    R(N(GPIO_O_PC), 0xFFFF), W(N(GPIO_O_PC), 0x3FFF), R(N(GPIO_O_PC), 0x3FFF),
             W(N(GPIO_O_PC), 0x7FFF), R(N(GPIO_O_DR2R), 0xFF), W(N(GPIO_O_DR2R), 0x7F), R(N(GPIO_O_DR4R), 0),
             W(N(GPIO_O_DR4R), 0),    R(N(GPIO_O_DR8R), 0),    W(N(GPIO_O_DR8R), 0),    R(N(GPIO_O_SLR), 0),
             W(N(GPIO_O_SLR), 0),     R(DID0, kKx5810Did0),    R(N(GPIO_O_DR12R), 0),   W(N(GPIO_O_DR12R), 0),
             R(N(GPIO_O_ODR), 0),     W(N(GPIO_O_ODR), 0),     R(N(GPIO_O_PUR), 0),     W(N(GPIO_O_PUR), 0),
             R(N(GPIO_O_PDR), 0),     W(N(GPIO_O_PDR), 0),     R(N(GPIO_O_DEN), 0),     W(N(GPIO_O_DEN), 0),
             R(DID0, kKx5810Did0),    R(N(GPIO_O_WAKELVL), 0), W(N(GPIO_O_WAKELVL), 0), R(N(GPIO_O_WAKEPEN), 0),
             W(N(GPIO_O_WAKEPEN), 0), R(N(GPIO_O_AMSEL), 0),   W(N(GPIO_O_AMSEL), 0x80)}},
        SequenceCase{
            "PadConfigWakeOnHighLevel",
            nullptr,
            [] { GPIOPadConfigSet(GPIO_PORTJ_BASE, 0x01, 0x01, 0x208); },
            {R(DID0, kKx5810Did0),       R(J(GPIO_O_PC), 0),      W(J(GPIO_O_PC), 0),         R(J(GPIO_O_PC), 0),
             W(J(GPIO_O_PC), 0),         R(J(GPIO_O_DR2R), 0xFF), W(J(GPIO_O_DR2R), 0xFF),    R(J(GPIO_O_DR4R), 0),
             W(J(GPIO_O_DR4R), 0),       R(J(GPIO_O_DR8R), 0),    W(J(GPIO_O_DR8R), 0),       R(J(GPIO_O_SLR), 0),
             W(J(GPIO_O_SLR), 0),        R(DID0, kKx5810Did0),    R(J(GPIO_O_DR12R), 0),      W(J(GPIO_O_DR12R), 0),
             R(J(GPIO_O_ODR), 0),        W(J(GPIO_O_ODR), 0),     R(J(GPIO_O_PUR), 0),        W(J(GPIO_O_PUR), 0),
             R(J(GPIO_O_PDR), 0),        W(J(GPIO_O_PDR), 0),     R(J(GPIO_O_DEN), 0),        W(J(GPIO_O_DEN), 0x01),
             R(DID0, kKx5810Did0),       R(J(GPIO_O_WAKELVL), 0), W(J(GPIO_O_WAKELVL), 0x01), R(J(GPIO_O_WAKEPEN), 0),
             W(J(GPIO_O_WAKEPEN), 0x01), R(J(GPIO_O_AMSEL), 0),   W(J(GPIO_O_AMSEL), 0)}}),
    [](const auto &info) { return std::string(info.param.name); });

// Makes the same call as the PadConfig12mAPushPull row. The driver still reads DID0 three times,
// but on this part the accesses to PC, DR12R, WAKELVL and WAKEPEN must be absent. The shared
// registers keep their order and values: of strength 0x77, bits 0 to 2 set DR2R, DR4R and DR8R for
// pins 0x03, while the clear bit 3 leaves SLR at 0.
TEST_F(McuTest, PadConfigOnAKx4420LeavesTheKx5810RegistersAndSetsDrivesInOrder) {
  enable_gpio();
  // Must come before the call, since the driver chooses its register set from the DID0 value it
  // reads while it runs.
  mcu.sysctl().set_identity_kx4420(true);
  BusTrace trace(m);
  GPIOPadConfigSet(GPIO_PORTN_BASE, 0x03, 0x77, 0x08);
  const std::vector<Access> expected = {
      R(DID0, kKx4420Did0),    R(N(GPIO_O_DR2R), 0xFF), W(N(GPIO_O_DR2R), 0xFF), R(N(GPIO_O_DR4R), 0),
      W(N(GPIO_O_DR4R), 0x03), R(N(GPIO_O_DR8R), 0),    W(N(GPIO_O_DR8R), 0x03), R(N(GPIO_O_SLR), 0),
      W(N(GPIO_O_SLR), 0),     R(DID0, kKx4420Did0),    R(N(GPIO_O_ODR), 0),     W(N(GPIO_O_ODR), 0),
      R(N(GPIO_O_PUR), 0),     W(N(GPIO_O_PUR), 0),     R(N(GPIO_O_PDR), 0),     W(N(GPIO_O_PDR), 0),
      R(N(GPIO_O_DEN), 0),     W(N(GPIO_O_DEN), 0x03),  R(DID0, kKx4420Did0),    R(N(GPIO_O_AMSEL), 0),
      W(N(GPIO_O_AMSEL), 0),
  };
  EXPECT_EQ(trace.accesses(), expected);
}

// Works on pins 0 to 3 and then turns only pins 0 and 1 analog, so each digital register must fall
// from 0x0F to 0x0C. That shows both that the analog type clears its own pins and that pins 2 and
// 3 are left alone.
TEST_F(McuTest, AnalogPinTypeSetsAnalogModeAndClearsDigitalPullsAndOpenDrain) {
  enable_gpio();
  GPIOPadConfigSet(GPIO_PORTE_BASE, 0x0F, 0x01, 0x0F);  // digital, open drain, both pulls
  // Type 0 is the analog type: with no bits set, it clears the digital registers and is the one
  // value that sets AMSEL.
  GPIOPadConfigSet(GPIO_PORTE_BASE, 0x03, 0x01, 0x00);
  EXPECT_EQ(m.bus().peek(GPIO_PORTE_BASE + GPIO_O_AMSEL), 0x03u);  // analog mode
  EXPECT_EQ(m.bus().peek(GPIO_PORTE_BASE + GPIO_O_DEN), 0x0Cu);    // digital enable
  EXPECT_EQ(m.bus().peek(GPIO_PORTE_BASE + GPIO_O_PUR), 0x0Cu);    // pull-up
  EXPECT_EQ(m.bus().peek(GPIO_PORTE_BASE + GPIO_O_PDR), 0x0Cu);    // pull-down
  EXPECT_EQ(m.bus().peek(GPIO_PORTE_BASE + GPIO_O_ODR), 0x0Cu);    // open drain
  GPIOPadConfigSet(GPIO_PORTE_BASE, 0x01, 0x01, 0x08);             // any non-zero type leaves analog mode
  EXPECT_EQ(m.bus().peek(GPIO_PORTE_BASE + GPIO_O_AMSEL), 0x02u);
}

// What one pin type helper must leave in port N when called for pin 0. The per-pin registers
// therefore hold 0 or 1, while pc has two bits per pin and can reach 3.
struct PinTypeCase {
  const char *name;
  // The table stores the helpers as plain function pointers, so a helper must take exactly a port
  // base and a pin mask to be listed.
  void (*fn)(uint32_t, uint8_t);
  std::uint32_t dir, afsel, den, amsel, dr4r, pc;
};

class PinTypes : public McuTest, public ::testing::WithParamInterface<PinTypeCase> {};

// Checks the end state rather than the access order, which the sequence table covers for the two
// functions that set direction and pad.
TEST_P(PinTypes, SetDirectionAndPad) {
  const PinTypeCase &c = GetParam();
  enable_gpio();
  // With pin 0 analog beforehand, the rows that expect amsel 0 prove that the helper takes the pin
  // out of analog mode, and do not merely find the reset value.
  hw::write32(N(GPIO_O_AMSEL), 0x01);  // analog before
  c.fn(GPIO_PORTN_BASE, 0x01);
  EXPECT_EQ(m.bus().peek(N(GPIO_O_DIR)), c.dir);
  EXPECT_EQ(m.bus().peek(N(GPIO_O_AFSEL)), c.afsel);
  EXPECT_EQ(m.bus().peek(N(GPIO_O_DEN)), c.den);
  EXPECT_EQ(m.bus().peek(N(GPIO_O_AMSEL)), c.amsel);
  EXPECT_EQ(m.bus().peek(N(GPIO_O_DR4R)), c.dr4r);
  EXPECT_EQ(m.bus().peek(N(GPIO_O_PC)), c.pc);
}

// Rows read dir, afsel, den, amsel, dr4r, pc. The two analog types expect den 0 and amsel 1, and
// USBAnalog also hands the pin to the peripheral with afsel 1. EthernetLED alone asks for a
// stronger drive. Its pc of 3 is the two-bit field for pin 0, which the driver takes from bits 5
// and 6 of the strength: 0x77 gives 3 and 0x20 gives 1, as the pad rows above show.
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

// The table holds two entries per port, at 2 * p and 2 * p + 1. Ports count from A as 0 and skip
// the letter I, so J is port 8 and K is port 9.
TEST(GpioTable, HoldsBothAddressesOfEveryPort) {
  EXPECT_EQ(g_pui32GPIOBaseAddrs[0], GPIO_PORTA_BASE);
  EXPECT_EQ(g_pui32GPIOBaseAddrs[1], GPIO_PORTA_AHB_BASE);
  EXPECT_EQ(g_pui32GPIOBaseAddrs[2 * 8], GPIO_PORTJ_BASE);
  EXPECT_EQ(g_pui32GPIOBaseAddrs[2 * 8 + 1], GPIO_PORTJ_AHB_BASE);
  // Ports 9 to 17 have a single address, spaced 0x1000 apart, and it must fill both slots so that
  // either choice of bus finds the port. For example, entries 20 and 21 both hold port K's base
  // plus 0x1000.
  for (unsigned p = 9; p < 18; ++p) {
    EXPECT_EQ(g_pui32GPIOBaseAddrs[2 * p], GPIO_PORTK_BASE + (p - 9) * 0x1000) << p;
    EXPECT_EQ(g_pui32GPIOBaseAddrs[2 * p + 1], g_pui32GPIOBaseAddrs[2 * p]) << p;
  }
}

}  // namespace
}  // namespace kxtest
