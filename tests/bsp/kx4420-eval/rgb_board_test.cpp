// The RGB board: its pin set-up through the ROM, the RGB LED, and the
// KX4420's GPIO differences (the locked PF0, the registers it lacks).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bsp/kx4420-eval/rtos_hw_drivers.h"
#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/rom.h"
#include "regs/sysctl.h"
#include "seam/hw.h"
#include "sim/boards/kx4420_eval.h"
#include "tests/support/fixture.h"

namespace {

using kxtest::Access;
using kxtest::BusTrace;

// Each entry is the address that holds a group's table pointer; a read of one marks the start of a
// ROM call. A call through a group not listed here would leave no entry in the result.
constexpr std::uint32_t kRomGroups[] = {ROM_UARTTABLE, ROM_GPIOTABLE, ROM_SYSCTLTABLE};

// The ROM routines called, in order, as "group:slot" from the two table
// reads of each call, with the driver calls of the board code between them:
// "unlock" for a write of port F's lock register, "pad" for the 8 mA drive
// bit set on PF1-PF3 (only the board's own pad call asks for it).
std::vector<std::string> calls(const std::vector<Access> &log) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const Access &a = log[i];
    bool group = false;
    for (std::uint32_t g : kRomGroups) group |= !a.write && a.addr == g;
    // A group read that ends the log has no slot read after it and is dropped, which also keeps
    // log[i + 1] in range.
    if (group && i + 1 < log.size()) {
      // The slot is the second read's address less the table's address.
      char text[32];
      // With a table at T, a second read at T + 0x18 prints as "18": the slot is a byte offset in
      // hex, not an index.
      std::snprintf(text, sizeof text, "%s:%02X",
                    a.addr == ROM_SYSCTLTABLE ? "sysctl"
                    : a.addr == ROM_GPIOTABLE ? "gpio"
                                              : "uart",
                    log[i + 1].addr - a.value);
      out.push_back(text);
      // Steps over the slot read, already used, so that it is not examined as an access of its
      // own.
      ++i;
    } else if (a.write && a.addr == GPIO_PORTF_BASE + GPIO_O_LOCK) {
      out.push_back("unlock");
    } else if (a.write && a.addr == GPIO_PORTF_BASE + GPIO_O_DR8R && (a.value & 0x0E) == 0x0E) {
      out.push_back("pad");
    }
  }
  return out;
}

class RgbBoard : public kxtest::RgbBoardTest {
 protected:
  std::uint32_t reg(std::uint32_t addr) { return m.bus().peek(addr); }
  std::uint32_t led_read() {
    // No test expects this value, so an LEDRead that leaves its argument unwritten fails the
    // comparison.
    std::uint32_t v = 0xFFFFFFFF;
    LEDRead(&v);
    return v;
  }
};

struct PinoutCase {
  bool usb;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and names the failing case with it, so it has
// to stay in the namespace of PinoutCase.
void PrintTo(const PinoutCase &c, std::ostream *os) { *os << (c.usb ? "with USB" : "without USB"); }

class RgbPinoutSet : public RgbBoard, public ::testing::WithParamInterface<PinoutCase> {};

TEST_P(RgbPinoutSet, CallsTheRomAndDriversInOrderAndLeavesTheLedDark) {
  const PinoutCase &c = GetParam();
  BusTrace trace(m);
  PinoutSet(c.usb);
  EXPECT_EQ(calls(trace.accesses()), c.expected);
  EXPECT_EQ(reg(SYSCTL_BASE + SYSCTL_O_RCGC + SYSCTL_GROUP_GPIO) & 0x3F, 0x3Fu) << "ports A-F clocked";
  EXPECT_EQ(reg(GPIO_PORTF_BASE + GPIO_O_CR) & 0x01, 0x01u) << "PF0 committed";
  EXPECT_EQ(reg(GPIO_PORTF_BASE + GPIO_O_DEN) & 0x1F, 0x1Fu) << "PF0-PF4 digital";
  EXPECT_EQ(reg(GPIO_PORTF_BASE + GPIO_O_DIR) & 0x1F, 0x0Eu) << "PF1-PF3 outputs, PF0 and PF4 inputs";
  EXPECT_EQ(reg(GPIO_PORTF_BASE + GPIO_O_DR8R) & 0x0E, 0x0Eu);
  EXPECT_EQ(board.colour(), 0u);
  EXPECT_EQ(led_read(), 0u);
  // Nothing the part lacks was touched and PF0's configuration was taken.
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

// Six enables in a row, as many as the clock bits (0x3F) the test checks afterwards.
const std::vector<std::string> kEnables = {"sysctl:18", "sysctl:18", "sysctl:18",
                                           "sysctl:18", "sysctl:18", "sysctl:18"};

// The expected list: 15 entries without USB, 16 with it, the extra "gpio:70" falling before the
// port F steps.
std::vector<std::string> pinout_calls(bool usb) {
  std::vector<std::string> v = kEnables;
  for (const char *s : {"gpio:68", "gpio:68", "gpio:54"}) v.push_back(s);
  if (usb) v.push_back("gpio:70");
  for (const char *s : {"unlock", "gpio:38", "gpio:00", "gpio:3C", "pad", "gpio:00"}) v.push_back(s);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Usb, RgbPinoutSet,
                         ::testing::Values(PinoutCase{false, pinout_calls(false)},
                                           PinoutCase{true, pinout_calls(true)}));

// On the three element bits, after = (before & ~mask) | (value & mask). From 0x2 with mask 0x3 and
// value 0x1, bit 1 is cleared and bit 0 set, giving 0x1.
struct LedCase {
  std::uint32_t before;  // lit elements before the write
  std::uint32_t mask, value;
  std::uint32_t after;
};

void PrintTo(const LedCase &c, std::ostream *os) {
  *os << std::hex << "lit 0x" << c.before << ", LEDWrite(0x" << c.mask << ", 0x" << c.value << ")";
}

class RgbLedWrite : public RgbBoard, public ::testing::WithParamInterface<LedCase> {};

TEST_P(RgbLedWrite, ChangesOnlyTheMaskedElements) {
  const LedCase &c = GetParam();
  PinoutSet(false);
  LEDWrite(0x7, c.before);
  // Stops here if the starting colour was not reached, as the masked write would then prove
  // nothing.
  ASSERT_EQ(board.colour(), c.before);
  LEDWrite(c.mask, c.value);
  EXPECT_EQ(board.colour(), c.after);
  // The driver's own reading has to agree with what the board model shows.
  EXPECT_EQ(led_read(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, RgbLedWrite,
                         ::testing::Values(LedCase{0x0, 0x7, 0x5, 0x5},                // red and green, blue dark
                                           LedCase{0x5, 0x8, 0x8, 0x5},                // bit 3 is no element
                                           LedCase{0x7, 0x2, 0x0, 0x5},                // only blue darkens
                                           LedCase{0x0, 0xFFFFFFFA, 0xFFFFFFFF, 0x2},  // bits 3-31 ignored
                                           LedCase{0x2, 0x3, 0x1, 0x1}, LedCase{0x0, 0x7, 0x7, 0x7}));

TEST_F(RgbBoard, MixedColourShowsOnThePinsTheBoardReports) {
  struct Log : sim::Listener {
    void pin_changed(sim::Time, std::string_view pin, int level) override {
      changes.push_back(std::string(pin) + "=" + std::to_string(level));
    }
    std::vector<std::string> changes;
  } log;
  PinoutSet(false);
  // Added after the pin set-up, so the log holds only what LEDWrite changes.
  m.add_listener(log);
  LEDWrite(0x7, 0x5);
  // The log is local to this test and the fixture's m outlives it, so it is taken off before it
  // goes out of scope.
  m.remove_listener(log);
  // Element bit n is pin PF(n+1): 0x5 has bits 0 and 2, so PF1 and PF3 rise. PF2 was already low
  // and reports no change.
  EXPECT_EQ(log.changes, (std::vector<std::string>{"PF1=1", "PF3=1"}));
  EXPECT_STREQ(sim::Kx4420Eval::colour_name(board.colour()), "yellow");
}

TEST_F(RgbBoard, LedWriteOutsideTheElementsMakesNoBusAccess) {
  PinoutSet(false);
  BusTrace trace(m);
  // Mask 0x8 has no bit in common with the elements' 0x7, so not even the ROM table may be read.
  LEDWrite(0x8, 0x8);
  EXPECT_TRUE(trace.accesses().empty());
}

TEST_F(RgbBoard, LedReadIsOneRomPinReadOfTheThreeElementPins) {
  PinoutSet(false);
  LEDWrite(0x7, 0x6);
  BusTrace trace(m);
  EXPECT_EQ(led_read(), 0x6u);
  // A ROM call for each element would give three entries here.
  EXPECT_EQ(calls(trace.accesses()), (std::vector<std::string>{"gpio:2C"}));
}

TEST_F(RgbBoard, Pf0IsLockedUntilTheUnlockValueAndItsCommitBit) {
  // Only the port is enabled: PinoutSet would already have committed PF0, and there would be no
  // lock left to see.
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOF);
  core.advance(sim::from_us(1));
  // Asks for PF0 and PF4 together; PF4 is taken (0x10), so the refusal is by pin and not of the
  // whole write.
  hw::write32(GPIO_PORTF_BASE + GPIO_O_DEN, 0x11);
  EXPECT_EQ(reg(GPIO_PORTF_BASE + GPIO_O_DEN), 0x10u) << "PF0 refused while locked";
  EXPECT_FALSE(m.diagnostics().empty());
  hw::write32(GPIO_PORTF_BASE + GPIO_O_CR, 0x01);  // refused too: the port is locked
  EXPECT_EQ(reg(GPIO_PORTF_BASE + GPIO_O_CR) & 0x01, 0u);
  GPIOUnlockPin(GPIO_PORTF_BASE, 0x01);
  // The same write as before the unlock, now taken whole.
  hw::write32(GPIO_PORTF_BASE + GPIO_O_DEN, 0x11);
  EXPECT_EQ(reg(GPIO_PORTF_BASE + GPIO_O_DEN), 0x11u);
}

TEST_F(RgbBoard, RegistersOnlyTheKx5810HasAreReportedAndReadZero) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOF);
  core.advance(sim::from_us(1));
  hw::write32(GPIO_PORTF_BASE + GPIO_O_DR12R, 0x0E);
  EXPECT_EQ(hw::read32(GPIO_PORTF_BASE + GPIO_O_DR12R), 0u);
  // One diagnostic for the write and one for the read. The assertion is fatal because the next
  // line indexes the list.
  ASSERT_EQ(m.diagnostics().size(), 2u);
  EXPECT_NE(m.diagnostics()[0].find("4002553C"), std::string::npos) << m.diagnostics()[0];
}

}  // namespace
