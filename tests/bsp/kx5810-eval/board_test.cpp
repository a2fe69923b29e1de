// The main board's support: pin roles, LEDs, buttons, and the board model
// under it.
#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "driverlib/gpio.h"
#include "driverlib/interrupt.h"
#include "seam/hw.h"
#include "tests/bsp/kx5810-eval/pinout_checks.h"

// Runs the board support code (PinoutSet, LEDWrite, LEDRead, ButtonsInit) on a simulated main
// board and checks the outcome from outside. Results are read from three places: the recorded bus
// accesses, the simulated pins and LEDs, and the global the button code fills. A BusTrace or
// PinLog sees only what happens after it is created, so its place relative to PinoutSet decides
// what a test compares. Button tests change pin levels with board.press, and the bounce tests also
// advance virtual time through core.
extern "C" uint8_t g_ui8ButtonStates;

namespace kxtest {
namespace {

// The seed makes a LEDRead that stores nothing visible: the caller would get 0xDEADBEEF, which no
// expected LED pattern equals.
std::uint32_t led_read() {
  std::uint32_t v = 0xDEADBEEF;
  LEDRead(&v);
  return v;
}

TEST_F(BoardTest, PinoutSetDefaultLeavesTheLedsDarkAndLedReadZero) {
  // Opened before PinoutSet because the port enables must be the very first accesses in the trace.
  BusTrace trace(m);
  PinoutSet(false, false);
  expect_gpio_enables_first(trace.accesses());
  expect_default_pinout(board);
  EXPECT_EQ(led_read(), 0u);
}

TEST_F(BoardTest, PinoutSetWithUsbUnlocksPortDAndHandsThePinsOver) {
  BusTrace trace(m);
  PinoutSet(false, true);
  const auto a = without_rom(trace.accesses());
  // After the enables and the console pins: the lock key, then the commit word.
  const auto key = std::find(a.begin(), a.end(), W(GPIO_PORTD_BASE + GPIO_O_LOCK, GPIO_LOCK_KEY));
  // Both asserts end the test before key + 1 could be dereferenced at or past the end of the list.
  ASSERT_NE(key, a.end());
  ASSERT_NE(key + 1, a.end());
  // The commit write must be the access right after the key, with nothing in between; 0xFF covers
  // all eight pins of the port.
  EXPECT_EQ(*(key + 1), W(GPIO_PORTD_BASE + GPIO_O_CR, 0xFF));
  EXPECT_EQ(mcu.gpio('D').function(6), 5u);
  EXPECT_TRUE(mcu.gpio('B').analog(0));
  EXPECT_TRUE(mcu.gpio('B').analog(1));
  EXPECT_TRUE(mcu.gpio('L').analog(6));
  EXPECT_TRUE(mcu.gpio('L').analog(7));
  EXPECT_EQ(m.bus().peek(GPIO_PORTQ_BASE + GPIO_O_DIR) & 0x10, 0u);     // PQ4 an input
  EXPECT_EQ(m.bus().peek(GPIO_PORTQ_BASE + GPIO_O_DEN) & 0x10, 0x10u);  // digital
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

// One row of the LEDWrite table. The result is before with the masked bits replaced by value, cut
// to four LEDs. For OnlyBit1KeepsOthers, before 0x9 with mask 0x2 and value 0xF keeps 0x9, adds
// 0x2 and gives 0xB.
struct LedCase {
  const char *name;
  std::uint32_t before;  // LEDs lit first (LEDWrite(0xF, before))
  std::uint32_t mask, value;
  std::uint32_t after;
};

class LedWrite : public BoardTest, public ::testing::WithParamInterface<LedCase> {};

// Puts all four LEDs in a known state first, then applies the row's write. The result is checked
// twice, through LEDRead and on the simulated LEDs, so a wrong pin mapping shared by LEDWrite and
// LEDRead would still show.
TEST_P(LedWrite, LightsTheMaskedLedsOnly) {
  const LedCase &c = GetParam();
  PinoutSet(false, false);
  LEDWrite(0xF, c.before);
  LEDWrite(c.mask, c.value);
  EXPECT_EQ(led_read(), c.after);
  for (unsigned bit = 0; bit < 4; ++bit) EXPECT_EQ(board.led(bit), int((c.after >> bit) & 1)) << "LED " << bit;
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LedWrite,
                         ::testing::Values(LedCase{"AllMaskedPattern5", 0x0, 0xF, 0x5, 0x5},
                                           LedCase{"AllMaskedPattern5FromLit", 0xF, 0xF, 0x5, 0x5},
                                           LedCase{"OnlyBit1", 0x0, 0x2, 0xF, 0x2},
                                           LedCase{"OnlyBit1KeepsOthers", 0x9, 0x2, 0xF, 0xB},
                                           LedCase{"DarkenBit3", 0xF, 0x8, 0x0, 0x7},
                                           LedCase{"HighBitsIgnored", 0x6, 0x10, 0x10, 0x6},
                                           LedCase{"AllOn", 0x0, 0xFFFFFFFF, 0xFFFFFFFF, 0xF}),
                         [](const auto &info) { return std::string(info.param.name); });

// The pin mask is part of each data address, so a write changes that one pin and needs no read
// first. LEDs 0 to 3 are PN1, PN0, PF4 and PF0; value 0x5 therefore drives PN1 and PF4 high and
// the other two low.
TEST_F(BoardTest, LedWriteIsOnePinWritePerMaskedLedInBitOrder) {
  PinoutSet(false, false);
  BusTrace trace(m);
  LEDWrite(0xF, 0x5);
  EXPECT_EQ(
      without_rom(trace.accesses()),
      (std::vector<Access>{W(gpio_data(GPIO_PORTN_BASE, 0x02), 0x02), W(gpio_data(GPIO_PORTN_BASE, 0x01), 0x00),
                           W(gpio_data(GPIO_PORTF_BASE, 0x10), 0x10), W(gpio_data(GPIO_PORTF_BASE, 0x01), 0x00)}));
  // Drops the four writes above, so the emptiness check covers just the next call. Mask 0x10 names
  // no LED and must cause no bus access.
  trace.clear();
  LEDWrite(0x10, 0x10);
  EXPECT_TRUE(trace.accesses().empty());
}

TEST_F(BoardTest, LedChangesReachTheBoardsListeners) {
  PinoutSet(false, false);
  // Created after PinoutSet, so pin changes made during set-up stay out of the compared list.
  PinLog log(m);
  LEDWrite(0x1, 0x1);
  LEDWrite(0x1, 0x0);
  using P = std::pair<std::string, int>;
  EXPECT_EQ(log.changes, (std::vector<P>{{"PN1", 1}, {"PN1", 0}}));
}

// With Ethernet on, PF0 and PF4 are switched to function 5, so data writes to port F no longer
// drive LEDs 2 and 3. LEDs 0 and 1 on port N still follow LEDWrite.
TEST_F(BoardTest, WithEthernetLedBits2And3NoLongerReachLeds) {
  PinoutSet(true, false);
  LEDWrite(0xF, 0xF);
  EXPECT_EQ(board.led(0), 1);
  EXPECT_EQ(board.led(1), 1);
  EXPECT_EQ(board.led(2), 0);
  EXPECT_EQ(board.led(3), 0);
  EXPECT_EQ(mcu.gpio('F').function(0), 5u);
  EXPECT_EQ(mcu.gpio('F').function(4), 5u);
  // Compares just the two port N bits; what LEDRead reports for the two handed-over pins is left
  // open.
  EXPECT_EQ(led_read() & 0x3, 0x3u);
}

// ---- buttons ---------------------------------------------------------------------

struct ButtonsCase {
  const char *name;
  bool sw1, sw2;
  // Raw pin levels, where a held button reads 0: bit 0 is SW1 and bit 1 is SW2. SW1 held alone
  // leaves bit 1 set, giving 2.
  std::uint8_t states;
};

class Buttons : public BoardTest, public ::testing::WithParamInterface<ButtonsCase> {};

TEST_P(Buttons, ButtonsInitStoresTheLevels) {
  const ButtonsCase &c = GetParam();
  PinoutSet(false, false);
  board.press("SW1", c.sw1);
  board.press("SW2", c.sw2);
  // No row expects 0xEE, so the check fails if ButtonsInit leaves the variable alone. The buttons
  // are pressed beforehand because ButtonsInit samples them once, during the call.
  g_ui8ButtonStates = 0xEE;
  ButtonsInit();
  EXPECT_EQ(g_ui8ButtonStates, c.states);
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

INSTANTIATE_TEST_SUITE_P(Table, Buttons,
                         ::testing::Values(ButtonsCase{"Released", false, false, 3},
                                           ButtonsCase{"Sw1Held", true, false, 2},
                                           ButtonsCase{"Sw2Held", false, true, 1},
                                           ButtonsCase{"BothHeld", true, true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, ButtonsInitWorksStraightAfterReset) {
  // Port J's clock comes from ButtonsInit's own enable here.
  ButtonsInit();
  EXPECT_EQ(g_ui8ButtonStates, 3);
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

TEST_F(BoardTest, Sw1PressWithTheInterruptEnabledPendsIrq51) {
  IntMasterDisable();  // as at start-up: the interrupt stays pending
  PinoutSet(false, false);
  ButtonsInit();
  GPIOIntTypeSet(GPIO_PORTJ_BASE, 0x01, 0x0);
  GPIOIntEnable(GPIO_PORTJ_BASE, 0x01);
  // Driver interrupt numbers count the 16 system exceptions first, so 67 is peripheral interrupt
  // 51, the 16 + 51 checked below.
  IntEnable(67);
  EXPECT_FALSE(m.exceptions().pending(16 + 51));
  board.press("SW1", true);
  EXPECT_TRUE(m.exceptions().pending(16 + 51));
  EXPECT_EQ(GPIOIntStatus(GPIO_PORTJ_BASE, true), 0x1u);
  // PJ0 reads 0 while SW1 is held and PJ1 stays 1, which gives 0x2.
  EXPECT_EQ(GPIOPinRead(GPIO_PORTJ_BASE, 0x03), 0x2);
}

TEST_F(BoardTest, Sw2PressIsNotSw1s) {
  PinoutSet(false, false);
  ButtonsInit();
  GPIOIntEnable(GPIO_PORTJ_BASE, 0x01);
  board.press("SW2", true);
  EXPECT_FALSE(m.exceptions().pending(16 + 51));
  // The unmasked status still records SW2's edge as bit 1. Only pin 0 is enabled in the port, so
  // this edge must not make the interrupt pending.
  EXPECT_EQ(GPIOIntStatus(GPIO_PORTJ_BASE, false), 0x2u);
}

// Falling edges on PJ0 seen by sampling every 20 us for 3 ms after a press.
int falling_edges_after_press(sim::Kx5810Eval &board, sim::HostCore &core, sim::Time &settled) {
  auto &j = board.mcu().gpio('J');
  board.press("SW1", true);
  // Starts at the released level, so a press already low at the first sample counts as one fall.
  bool last = true;
  int falls = 0;
  const sim::Time start = board.machine().now();
  for (int i = 0; i < 150; ++i) {
    const bool level = j.level(0);
    if (last && !level) ++falls;
    // Overwritten at every level change in either direction, so it ends as the time of the last
    // one seen. It is not written if the level never changes, so the caller must initialise it.
    if (level != last) settled = board.machine().now() - start;
    last = level;
    core.advance(sim::from_us(20));
  }
  EXPECT_FALSE(last);
  return falls;
}

TEST_F(BoardTest, BouncingPressMakesSeveralEdgesAndSettlesLowWithin2ms) {
  PinoutSet(false, false);
  ButtonsInit();
  board.set_bounce(true);
  sim::Time settled = 0;
  // Must run before the two checks on settled, which this call fills in by reference.
  EXPECT_GE(falling_edges_after_press(board, core, settled), 2);
  EXPECT_LE(settled, sim::from_ms(2));
  EXPECT_GT(settled, 0u);
  // The falling edges each raise the edge flag; the release bounces too.
  board.press("SW1", false);
  // Waits longer than the 2 ms settling limit applied to the press, so the level is read after the
  // bouncing.
  core.advance(sim::from_ms(3));
  EXPECT_TRUE(mcu.gpio('J').level(0));
}

// Bounce is not switched on here, so the same sampling must find exactly one fall.
TEST_F(BoardTest, CleanPressMakesOneEdge) {
  PinoutSet(false, false);
  ButtonsInit();
  sim::Time settled = 0;
  EXPECT_EQ(falling_edges_after_press(board, core, settled), 1);
}

TEST_F(BoardTest, BoardNamesItsButtonsAndAnalogInputs) {
  EXPECT_TRUE(board.has_button("SW1"));
  EXPECT_TRUE(board.has_button("SW2"));
  EXPECT_FALSE(board.has_button("SW3"));
  // An unknown name is reported by the return value; likewise input 4 is refused below, as valid
  // indexes run from 0 to 3.
  EXPECT_FALSE(board.press("SW3", true));
  EXPECT_EQ(board.analog_inputs(), 4u);
  EXPECT_TRUE(board.set_analog_input(3, 1.25));
  EXPECT_FALSE(board.set_analog_input(4, 1.0));
  EXPECT_DOUBLE_EQ(board.analog_input(3), 1.25);
  EXPECT_DOUBLE_EQ(board.analog_input(0), 0.0);
}

TEST_F(BoardTest, MakeBoardBuildsTheMainBoard) {
  const auto b = sim::make_kx5810_eval();
  EXPECT_STREQ(b->name(), "kx5810-eval");
  EXPECT_TRUE(b->has_button("SW2"));
  EXPECT_EQ(b->analog_inputs(), 4u);
}

}  // namespace
}  // namespace kxtest
