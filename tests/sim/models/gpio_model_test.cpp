// The GPIO port model through its registers: pin levels, pulls, open drain,
// alternate functions, interrupts, commit protection and the bus apertures.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "regs/uart.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

using Changes = std::vector<std::pair<std::string, int>>;

// Ports are enabled in SetUp, before each test body, so the bodies go straight to port registers.
// Other peripherals are left to the test: the UART0 case enables its own. The KX4420 fixture at
// the end does not derive from this one and has to enable its port itself.
class GpioModel : public McuTest {
 protected:
  void SetUp() override { enable_gpio(); }
  // The levels of `pins` as the data window reads them.
  std::uint32_t pins(std::uint32_t port, std::uint32_t mask) { return reg_read(gpio_data(port, mask)); }
};

// ---- outputs ------------------------------------------------------------------

TEST_F(GpioModel, OutputPinDrivesItsLatchAndReportsEveryChange) {
  // The log has to exist before the direction write, because turning PN1 into an output already
  // reports the latch's 0. That is the first of the three expected entries.
  PinLog log(m);
  reg_write(GPIO_PORTN_BASE + GPIO_O_DEN, 0x02);
  reg_write(GPIO_PORTN_BASE + GPIO_O_DIR, 0x02);  // driven from the latch, 0 after reset
  reg_write(gpio_data(GPIO_PORTN_BASE, 0x02), 0x02);
  reg_write(gpio_data(GPIO_PORTN_BASE, 0x02), 0x02);  // no change, no report
  // Mask 0x03 addresses pins 0 and 1, so value 0x01 also writes 0 to pin 1. That fall is the third
  // logged change, while pin 0's new 1 leaves no entry.
  reg_write(gpio_data(GPIO_PORTN_BASE, 0x03), 0x01);  // pin 0 is an input: its latch drives nothing
  EXPECT_EQ(log.changes, (Changes{{"PN1", 0}, {"PN1", 1}, {"PN1", 0}}));
  EXPECT_EQ(pins(GPIO_PORTN_BASE, 0x02), 0x00u);
}

TEST_F(GpioModel, DataWindowReadsAndWritesOnlyTheAddressedPins) {
  reg_write(GPIO_PORTN_BASE + GPIO_O_DEN, 0xFF);
  reg_write(GPIO_PORTN_BASE + GPIO_O_DIR, 0xFF);
  reg_write(gpio_data(GPIO_PORTN_BASE, 0xFF), 0xA5);
  EXPECT_EQ(pins(GPIO_PORTN_BASE, 0x0F), 0x05u);
  EXPECT_EQ(pins(GPIO_PORTN_BASE, 0xF0), 0xA0u);
  // An empty mask selects no pin, so the read gives 0 although the latch holds 0xA5.
  EXPECT_EQ(pins(GPIO_PORTN_BASE, 0x00), 0x00u);
  EXPECT_EQ(pins(GPIO_PORTN_BASE, 0xFF), 0xA5u);
  // Created after the 0xA5 write, so the log holds just what the two masked writes below change.
  PinLog log(m);
  reg_write(gpio_data(GPIO_PORTN_BASE, 0x00), 0x5A);  // no pin selected: nothing changes
  reg_write(gpio_data(GPIO_PORTN_BASE, 0x0C), 0xFF);  // pins 2 and 3 only
  // 0xA5 with bits 2 and 3 set is 0xAD. Bit 2 was already 1 in 0xA5, so PN3 is the one pin that
  // moves and the one entry in the log.
  EXPECT_EQ(pins(GPIO_PORTN_BASE, 0xFF), 0xADu);
  EXPECT_EQ(log.changes, (Changes{{"PN3", 1}}));
}

// How a pin's level resolves: port first, then the outside, then the pulls.
struct DriveCase {
  // Becomes the suffix of the test's name through the generator below, so it must be unique in the
  // table and made of letters and digits.
  const char *name;
  bool open_drain;
  std::uint32_t latch;          // what the data register holds for the pin
  std::optional<bool> outside;  // what an outside part puts on the pin
  std::uint32_t reads;
  Changes reported;  // levels the port drives onto the pin
};

class GpioDrive : public GpioModel, public ::testing::WithParamInterface<DriveCase> {};

// The direction write comes after the latch and the open-drain setting, so the port's first driven
// level is already the one under test. With direction first, a case with latch 1 would log an
// extra 0 from the reset latch, and an open-drain case would briefly drive as push-pull.
TEST_P(GpioDrive, OutputPinResolvesAgainstTheOutside) {
  const DriveCase &c = GetParam();
  PinLog log(m, "PN0");
  reg_write(gpio_data(GPIO_PORTN_BASE, 0x01), c.latch);
  reg_write(GPIO_PORTN_BASE + GPIO_O_ODR, c.open_drain ? 0x01 : 0x00);
  // The pull-up is on in all cases, so a read of 0 has to come from the port or from the outside,
  // and a released pin reads 1.
  reg_write(GPIO_PORTN_BASE + GPIO_O_PUR, 0x01);
  reg_write(GPIO_PORTN_BASE + GPIO_O_DEN, 0x01);
  reg_write(GPIO_PORTN_BASE + GPIO_O_DIR, 0x01);
  outside('N', 0, c.outside);
  EXPECT_EQ(pins(GPIO_PORTN_BASE, 0x01), c.reads);
  EXPECT_EQ(log.changes, c.reported);
}

// The two open-drain cases with latch 1 expect an empty log: the port lets go of the pin, so the
// level read comes from the pull-up (1) or from the outside part (0). In the push-pull case with
// latch 1 the outside holds 0 and the pin still reads 1.
INSTANTIATE_TEST_SUITE_P(
    Table, GpioDrive,
    ::testing::Values(DriveCase{"PushPullHighWinsOverTheOutside", false, 0x01, false, 0x01, {{"PN0", 1}}},
                      DriveCase{"PushPullLowWinsOverThePullUp", false, 0x00, std::nullopt, 0x00, {{"PN0", 0}}},
                      DriveCase{"OpenDrainLowDrivesLow", true, 0x00, std::nullopt, 0x00, {{"PN0", 0}}},
                      DriveCase{"OpenDrainHighLeavesThePinToThePullUp", true, 0x01, std::nullopt, 0x01, {}},
                      DriveCase{"OpenDrainHighLetsTheOutsidePullLow", true, 0x01, false, 0x00, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- inputs -------------------------------------------------------------------

struct InputCase {
  const char *name;
  // The table fills these by position, so swapping two of them compiles and silently changes what
  // the cases test.
  bool digital, pull_up, pull_down, analog;
  // Empty means nothing outside touches the pin, which leaves the level to the pulls. That differs
  // from false, which holds the pin low even against a pull-up.
  std::optional<bool> outside;
  std::uint32_t reads;
};

class GpioInput : public GpioModel, public ::testing::WithParamInterface<InputCase> {};

TEST_P(GpioInput, ReadsTheResolvedLevel) {
  const InputCase &c = GetParam();
  reg_write(GPIO_PORTJ_BASE + GPIO_O_PUR, c.pull_up ? 0x01 : 0x00);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_PDR, c.pull_down ? 0x01 : 0x00);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_AMSEL, c.analog ? 0x01 : 0x00);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_DEN, c.digital ? 0x01 : 0x00);
  outside('J', 0, c.outside);
  EXPECT_EQ(pins(GPIO_PORTJ_BASE, 0x01), c.reads);
}

// The last two cases hold the pin high from outside and still expect 0, so the 0 shows that the
// data window hides the pin's level, not that the level is low.
INSTANTIATE_TEST_SUITE_P(Table, GpioInput,
                         ::testing::Values(InputCase{"FloatingReadsLow", true, false, false, false, std::nullopt, 0},
                                           InputCase{"PullUp", true, true, false, false, std::nullopt, 1},
                                           InputCase{"PullDown", true, false, true, false, std::nullopt, 0},
                                           InputCase{"PullUpHeldLow", true, true, false, false, false, 0},
                                           InputCase{"PullDownHeldHigh", true, false, true, false, true, 1},
                                           InputCase{"DigitalOffReadsZero", false, true, false, false, true, 0},
                                           InputCase{"AnalogReadsZero", false, false, false, true, true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- alternate functions --------------------------------------------------------

// PA1's function 1 is UART0's transmit line, which idles high.
TEST_F(GpioModel, PeripheralSignalReachesThePinOnlyWhenMuxedToIt) {
  enable(SYSCTL_PERIPH_UART0);
  PinLog log(m, "PA1");
  // With the pull-down on, the pin reads 0 whenever the port leaves it alone, so a 1 can only be
  // the UART's idle line.
  reg_write(GPIO_PORTA_BASE + GPIO_O_PDR, 0x02);
  reg_write(GPIO_PORTA_BASE + GPIO_O_DEN, 0x02);
  EXPECT_EQ(pins(GPIO_PORTA_BASE, 0x02), 0x00u);  // a plain input, pulled down
  reg_write(GPIO_PORTA_BASE + GPIO_O_AFSEL, 0x02);
  EXPECT_EQ(pins(GPIO_PORTA_BASE, 0x02), 0x00u);  // alternate, but muxed to function 0
  reg_write(GPIO_PORTA_BASE + GPIO_O_PCTL, nibble(1, 1));
  EXPECT_EQ(pins(GPIO_PORTA_BASE, 0x02), 0x02u);  // the idle transmit line
  reg_write(GPIO_PORTA_BASE + GPIO_O_PCTL, nibble(1, 2));
  EXPECT_EQ(pins(GPIO_PORTA_BASE, 0x02), 0x00u);  // another function: back to the pull-down

  // A character of all zeros at 1 us a bit: it reaches the pin only while muxed.
  reg_write(UART0_BASE + UART_O_IBRD, 1);
  reg_write(UART0_BASE + UART_O_LCRH, UART_LCRH_WLEN_8);
  reg_write(UART0_BASE + UART_O_CTL, UART_CTL_UARTEN | UART_CTL_TXE);
  reg_write(UART0_BASE + UART_O_DR, 0x00);
  // A frame is a start bit, eight data bits and a stop bit, 10 us at this rate. Waiting 20 us lets
  // it end before the mux changes, so no part of this character can show up in the second log
  // check.
  core.advance(sim::from_us(20));
  // The single entry dates from the first switch to function 1. Moving on to function 2 released
  // the pin, and a level that comes from the pull-down is not a level the port drives, so it is
  // not logged.
  EXPECT_EQ(log.changes, (Changes{{"PA1", 1}}));
  reg_write(GPIO_PORTA_BASE + GPIO_O_PCTL, nibble(1, 1));
  reg_write(UART0_BASE + UART_O_DR, 0x00);
  core.advance(sim::from_us(20));
  // Muxing back adds no entry of its own, since the last level driven was already 1. The start bit
  // and the eight zero bits form one low stretch, logged as a single 0, and the stop bit brings
  // the final 1.
  EXPECT_EQ(log.changes, (Changes{{"PA1", 1}, {"PA1", 0}, {"PA1", 1}}));
  EXPECT_EQ(reg_read(GPIO_PORTA_BASE + GPIO_O_PCTL), nibble(1, 1));
}

// ---- interrupts -------------------------------------------------------------

struct EdgeCase {
  const char *name;
  std::uint32_t is, ibe, iev;  // sense (level), both edges, event (rising / high)
  std::vector<bool> levels;    // outside levels in turn, starting from the pull-up's 1
  std::uint32_t ris;
};

class GpioInterrupt : public GpioModel, public ::testing::WithParamInterface<EdgeCase> {};

// The outside levels are applied after the sense registers are set and the flags cleared, so the
// raw status reflects just the listed levels. The mask register stays untouched, which is why the
// masked status and the interrupt line must remain low even where the raw flag is set.
TEST_P(GpioInterrupt, RawStatusFollowsTheConfiguredCondition) {
  const EdgeCase &c = GetParam();
  reg_write(GPIO_PORTJ_BASE + GPIO_O_PUR, 0x01);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_DEN, 0x01);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_IS, c.is);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_IBE, c.ibe);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_IEV, c.iev);
  // Drops whatever was latched while the pull-up and the sense settings were changing. In the
  // level cases the flag has to come from the level that holds afterwards.
  reg_write(GPIO_PORTJ_BASE + GPIO_O_ICR, 0xFF);
  for (bool level : c.levels) outside('J', 0, level);
  EXPECT_EQ(reg_read(GPIO_PORTJ_BASE + GPIO_O_RIS), c.ris);
  EXPECT_EQ(reg_read(GPIO_PORTJ_BASE + GPIO_O_MIS), 0u);  // nothing enabled
  EXPECT_FALSE(irq_pending(m, INT_GPIOJ));
}

// The pin starts at 1, so {true} makes no edge and {false, true} makes a fall and then a rise.
// RisingIgnoredByFalling therefore expects 1: the fall sets the flag and the rise back does not
// clear it. With both edges on, the event bit has no say, so a fall counts even when it is set to
// rising.
INSTANTIATE_TEST_SUITE_P(Table, GpioInterrupt,
                         ::testing::Values(EdgeCase{"FallingEdgeSeen", 0, 0, 0, {false}, 1},
                                           EdgeCase{"RisingIgnoredByFalling", 0, 0, 0, {false, true}, 1},
                                           EdgeCase{"NoEdgeNoFlag", 0, 0, 0, {true}, 0},
                                           EdgeCase{"RisingEdgeSeen", 0, 0, 1, {false, true}, 1},
                                           EdgeCase{"FallingIgnoredByRising", 0, 0, 1, {false}, 0},
                                           EdgeCase{"BothEdgesFalling", 0, 1, 0, {false}, 1},
                                           EdgeCase{"BothEdgesFallingWhileEventIsRising", 0, 1, 1, {false}, 1},
                                           EdgeCase{"LowLevelHeld", 1, 0, 0, {false}, 1},
                                           EdgeCase{"HighLevelWhileHigh", 1, 0, 1, {true}, 1},
                                           EdgeCase{"LowLevelNotWhileHigh", 1, 0, 0, {true}, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioModel, LevelInterruptStaysRaisedWhileTheLevelLasts) {
  reg_write(GPIO_PORTJ_BASE + GPIO_O_PUR, 0x01);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_DEN, 0x01);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_IS, 0x01);  // low level
  outside('J', 0, false);
  // The pin is still low, so the clear cannot stick and the flag reads 1 again.
  reg_write(GPIO_PORTJ_BASE + GPIO_O_ICR, 0x01);
  EXPECT_EQ(reg_read(GPIO_PORTJ_BASE + GPIO_O_RIS), 0x01u);
  // Letting go of the pin hands it back to the pull-up, which ends the low level. The same clear
  // now holds.
  outside('J', 0, std::nullopt);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_ICR, 0x01);
  EXPECT_EQ(reg_read(GPIO_PORTJ_BASE + GPIO_O_RIS), 0x00u);
}

TEST_F(GpioModel, MaskedStatusDrivesThePortInterruptLine) {
  reg_write(GPIO_PORTJ_BASE + GPIO_O_PUR, 0x03);
  reg_write(GPIO_PORTJ_BASE + GPIO_O_DEN, 0x03);  // falling edges after reset
  reg_write(GPIO_PORTJ_BASE + GPIO_O_ICR, 0xFF);
  outside('J', 1, false);  // pin 1 not enabled
  EXPECT_EQ(reg_read(GPIO_PORTJ_BASE + GPIO_O_RIS), 0x02u);
  EXPECT_FALSE(irq_pending(m, INT_GPIOJ));
  // Pin 1's raw flag is already set but stays outside the mask, so after pin 0 falls the masked
  // status is 0x01 and not 0x03.
  reg_write(GPIO_PORTJ_BASE + GPIO_O_IM, 0x01);
  outside('J', 0, false);
  EXPECT_EQ(reg_read(GPIO_PORTJ_BASE + GPIO_O_MIS), 0x01u);
  EXPECT_TRUE(irq_pending(m, INT_GPIOJ));
  irq_unpend(INT_GPIOJ);
  EXPECT_TRUE(irq_pending(m, INT_GPIOJ));  // the line is still high
  reg_write(GPIO_PORTJ_BASE + GPIO_O_ICR, 0x01);
  // The interrupt controller keeps a pending state even after the line drops, so it must be
  // cleared once more. That it now stays clear is what shows the line is low.
  irq_unpend(INT_GPIOJ);
  EXPECT_FALSE(irq_pending(m, INT_GPIOJ));                   // the line went low with the clear
  EXPECT_EQ(reg_read(GPIO_PORTJ_BASE + GPIO_O_RIS), 0x02u);  // clear touches only its pins
}

struct IrqCase {
  char port;
  std::uint32_t base;
  unsigned vector;
};

class PortIrq : public GpioModel, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(PortIrq, PortInterruptLineReachesItsNvicInput) {
  // The bindings name copies of the case's fields in declaration order: port, base, vector.
  const auto [port, base, vector] = GetParam();
  // The pull-up puts the pin at 1 first, so the outside 0 makes a falling edge, the condition in
  // force after reset. The check in between shows that setting up the port does not itself raise
  // the interrupt.
  reg_write(base + GPIO_O_PUR, 0x01);
  reg_write(base + GPIO_O_DEN, 0x01);
  reg_write(base + GPIO_O_IM, 0x01);
  EXPECT_FALSE(irq_pending(m, vector));
  outside(port, 0, false);
  EXPECT_TRUE(irq_pending(m, vector));
}

// Port Q's entry uses INT_GPIOQ0, and the test moves pin 0 alone, so it says nothing about Q's
// other pins. The name generator starts from a std::string because adding a char to a plain
// literal would move a pointer instead of appending.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortIrq,
    ::testing::Values(IrqCase{'A', GPIO_PORTA_BASE, INT_GPIOA}, IrqCase{'E', GPIO_PORTE_BASE, INT_GPIOE},
                      IrqCase{'F', GPIO_PORTF_BASE, INT_GPIOF}, IrqCase{'J', GPIO_PORTJ_BASE, INT_GPIOJ},
                      IrqCase{'N', GPIO_PORTN_BASE, INT_GPION}, IrqCase{'Q', GPIO_PORTQ_BASE, INT_GPIOQ0}),
    [](const auto &info) { return std::string("Port") + info.param.port; });

// ---- commit protection --------------------------------------------------------

// PD7 is the KX5810's protected pin.
struct ProtectedCase {
  const char *name;
  std::uint32_t offset;
  std::uint32_t value;    // settings of PD6 and PD7
  std::uint32_t refused;  // the bits of PD7
};

class GpioCommit : public GpioModel, public ::testing::WithParamInterface<ProtectedCase> {};

// The same write is made three times: locked, unlocked but not committed, and committed. The first
// two must drop PD7's bits and the last must keep them, so neither the key nor the commit register
// is enough alone.
TEST_P(GpioCommit, LockedPinKeepsItsProtectedSettingsUntilUnlockedAndCommitted) {
  const ProtectedCase &c = GetParam();
  const std::uint32_t reg = GPIO_PORTD_BASE + c.offset;
  reg_write(reg, c.value);
  // PD6 is written along with PD7 to show that the refusal is per pin: 0xC0 with 0x80 refused
  // leaves 0x40.
  EXPECT_EQ(reg_read(reg), c.value & ~c.refused);
  char text[64];
  std::snprintf(text, sizeof text, "committed-protected bits 0x%08X", c.refused);
  EXPECT_TRUE(mentions(m.diagnostics(), text)) << text;

  reg_write(GPIO_PORTD_BASE + GPIO_O_CR, 0xFF);  // commit while locked: refused
  // PD7's commit bit stays 0 while the port is locked, and the other seven pins read as committed:
  // 0xFF without 0x80 is 0x7F.
  EXPECT_EQ(reg_read(GPIO_PORTD_BASE + GPIO_O_CR), 0x7Fu);
  EXPECT_EQ(reg_read(GPIO_PORTD_BASE + GPIO_O_LOCK), 1u);
  reg_write(GPIO_PORTD_BASE + GPIO_O_LOCK, GPIO_LOCK_KEY);
  EXPECT_EQ(reg_read(GPIO_PORTD_BASE + GPIO_O_LOCK), 0u);
  reg_write(reg, c.value);  // unlocked, but PD7 not committed yet
  EXPECT_EQ(reg_read(reg), c.value & ~c.refused);
  reg_write(GPIO_PORTD_BASE + GPIO_O_CR, 0xFF);
  // The setting has to be written again after the commit, since the refused writes before it are
  // not kept and applied later.
  reg_write(reg, c.value);
  EXPECT_EQ(reg_read(reg), c.value);
}

// The port control register holds four bits per pin, so its row is built from nibbles instead of
// the one-bit-per-pin masks 0xC0 and 0x80.
INSTANTIATE_TEST_SUITE_P(Registers, GpioCommit,
                         ::testing::Values(ProtectedCase{"AlternateFunction", GPIO_O_AFSEL, 0xC0, 0x80},
                                           ProtectedCase{"PullUp", GPIO_O_PUR, 0xC0, 0x80},
                                           ProtectedCase{"PullDown", GPIO_O_PDR, 0xC0, 0x80},
                                           ProtectedCase{"DigitalEnable", GPIO_O_DEN, 0xC0, 0x80},
                                           ProtectedCase{"PortControl", GPIO_O_PCTL, nibble(6, 1) | nibble(7, 1),
                                                         nibble(7, 1)}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- apertures ------------------------------------------------------------------

TEST_F(GpioModel, PortAAnswersOnTheBusItsSelectBitNames) {
  reg_write(GPIO_PORTA_AHB_BASE + GPIO_O_DIR, 0x01);
  EXPECT_TRUE(mentions(m.diagnostics(), "GPIO port A is on the peripheral bus"));
  // Diagnostics accumulate, so the text search would still find the earlier report. Comparing the
  // count shows that the switch and the next access add nothing.
  const auto before = m.diagnostics().size();
  reg_write(SYSCTL_BASE + SYSCTL_O_GPIOHBCTL, 0x01);  // port A (index 0) on the fast bus
  // Writes 0x03 and not the earlier 0x01, so the read-back cannot pass on a value left by the
  // first write.
  reg_write(GPIO_PORTA_AHB_BASE + GPIO_O_DIR, 0x03);
  EXPECT_EQ(m.diagnostics().size(), before);
  EXPECT_EQ(reg_read(GPIO_PORTA_AHB_BASE + GPIO_O_DIR), 0x03u);
  // Read just for the report it causes; the value is not checked.
  reg_read(GPIO_PORTA_BASE + GPIO_O_DIR);
  EXPECT_TRUE(mentions(m.diagnostics(), "GPIO port A is on the fast bus"));
}

// ---- reports ----------------------------------------------------------------------

TEST_F(GpioModel, UnmodelledRegisterIsReportedWithItsAddress) {
  const std::uint32_t hole = GPIO_PORTN_BASE + GPIO_O_PCTL + 4;  // no register before the per-pin interrupts
  EXPECT_EQ(reg_read(hole), 0u);
  char text[80];
  std::snprintf(text, sizeof text, "GPIO port N: read of unmodelled register 0x%08X", hole);
  EXPECT_TRUE(mentions(m.diagnostics(), text)) << text;
  reg_write(GPIO_PORTN_BASE + GPIO_O_RIS, 0xFF);
  EXPECT_TRUE(mentions(m.diagnostics(), "write of 0x000000FF to read-only RIS"));
  EXPECT_EQ(reg_read(GPIO_PORTN_BASE + GPIO_O_RIS), 0u);
}

class Kx4420Gpio : public Kx4420Test {};

TEST_F(Kx4420Gpio, PortHasNoKx5810Registers) {
  // Port F is enabled here because this fixture does not derive from GpioModel.
  enable(SYSCTL_PERIPH_GPIOF);
  // The message is matched with the full address, so the report for one offset cannot satisfy the
  // check for another.
  for (std::uint32_t offset : {GPIO_O_DR12R, GPIO_O_WAKEPEN, GPIO_O_WAKELVL, GPIO_O_PC}) {
    EXPECT_EQ(reg_read(GPIO_PORTF_BASE + offset), 0u);
    char text[64];
    std::snprintf(text, sizeof text, "unmodelled register 0x%08X", GPIO_PORTF_BASE + offset);
    EXPECT_TRUE(mentions(m.diagnostics(), text)) << text;
  }
  // Bit 0 is clear and the other seven are set, so on this part the protected pin of port F is pin
  // 0, where the commit tests above use pin 7 of port D.
  EXPECT_EQ(reg_read(GPIO_PORTF_BASE + GPIO_O_CR), 0xFEu);  // PF0 locked
}

}  // namespace
}  // namespace kxtest
