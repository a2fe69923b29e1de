// The pinout module's PinoutSet behaves as the board-support module's.
#include "bsp/kx5810-eval/pinout.h"
#include "driverlib/rom.h"
#include "tests/bsp/kx5810-eval/pinout_checks.h"

namespace kxtest {
namespace {

TEST_F(BoardTest, PinoutModuleLeavesTheDefaultPinRoles) {
  BusTrace trace(m);
  PinoutSet(false, false);
  expect_gpio_enables_first(trace.accesses());
  expect_default_pinout(board);
  // The two reads are ORed, so zero means that all four LED pins are low.
  EXPECT_EQ(rom::GPIOPinRead(GPIO_PORTN_BASE, 0x03) | rom::GPIOPinRead(GPIO_PORTF_BASE, 0x11), 0);
}

// PF0 and PF4 must end up on function 5, the same result the board-support module's PinoutSet
// gives.
TEST_F(BoardTest, PinoutModuleHandsPf0AndPf4ToTheEthernetLeds) {
  PinoutSet(true, false);
  EXPECT_EQ(mcu.gpio('F').function(0), 5u);
  EXPECT_EQ(mcu.gpio('F').function(4), 5u);
  EXPECT_TRUE(m.diagnostics().empty());
}

}  // namespace
}  // namespace kxtest
