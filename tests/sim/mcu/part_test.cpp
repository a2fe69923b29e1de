// The two parts as their tables build them: the clock each model is handed,
// and the reports of what a model does not take, naming the model and the
// address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regs/memmap.h"
#include "regs/systick.h"
#include "seam/hw.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

// SysTick without its processor-clock bit counts the reference clock, the
// internal oscillator over 4: a reload of 3999 wraps after 1 ms, at any
// system clock.
template <class Part>
void expect_reference_wrap_after_1ms(std::uint32_t system_hz) {
  // A fresh part for each call, so no counter state or clock setting carries over from the
  // previous frequency.
  OnPart<Part> p;
  p.mcu.sysctl().force_system_clock(system_hz);
  ASSERT_EQ(p.m.cpu_hz(), system_hz);
  // 16 MHz over 4 is 4 MHz, and 4000 counts of that last 1 ms.
  hw::write32(SYSTICK_BASE + SYSTICK_O_LOAD, 3999);
  // Any write clears the current value and COUNTFLAG, so the period starts from the full reload.
  hw::write32(SYSTICK_BASE + SYSTICK_O_VAL, 0);
  // CLKSOURCE is left out on purpose: that selects the reference clock.
  hw::write32(SYSTICK_BASE + SYSTICK_O_CTRL, SYSTICK_CTRL_ENABLE);
  // Just short of the wrap. Counting the system clock instead would have wrapped long before,
  // after 250 us at 16 MHz or about 33 us at 120 MHz.
  p.core.advance(sim::from_us(998));
  EXPECT_EQ(hw::read32(SYSTICK_BASE + SYSTICK_O_CTRL) & SYSTICK_CTRL_COUNTFLAG, 0u) << system_hz << " Hz";
  p.core.advance(sim::from_us(2));
  EXPECT_EQ(hw::read32(SYSTICK_BASE + SYSTICK_O_CTRL) & SYSTICK_CTRL_COUNTFLAG, SYSTICK_CTRL_COUNTFLAG)
      << system_hz << " Hz";
}

TEST(PartClocks, SysTickReferenceIsTheInternalOscillatorOverFourOnBothParts) {
  for (std::uint32_t hz : {16'000'000u, 120'000'000u}) expect_reference_wrap_after_1ms<sim::Kx5810>(hz);
  for (std::uint32_t hz : {16'000'000u, 80'000'000u}) expect_reference_wrap_after_1ms<sim::Kx4420>(hz);
}

// One access that a model reports, with the complete text of the report. Writes always store 1,
// which is why the expected texts show 0x00000001.
struct ReportCase {
  const char *name;
  std::uint32_t addr;
  unsigned size;
  bool write;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReportCase; failures then show the case's name.
void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.name; }

class PartReports : public McuTest, public ::testing::WithParamInterface<ReportCase> {
 protected:
  void SetUp() override {
    // Clocks every peripheral the cases touch, then gives them time to become ready, so that the
    // access under test is the only thing to report.
    for (std::uint32_t p : {SYSCTL_PERIPH_TIMER0, SYSCTL_PERIPH_UART0, SYSCTL_PERIPH_ADC0, SYSCTL_PERIPH_GPION})
      clock_on(p);
    core.advance(sim::from_us(10));
  }
};

TEST_P(PartReports, NameTheModelAndTheAddress) {
  const ReportCase &c = GetParam();
  // The streamed text is evaluated only on failure, when the list has an entry, so front() is
  // never called on an empty vector.
  ASSERT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
  if (c.write)
    kx_bus_write(c.addr, 1, c.size);
  else
    EXPECT_EQ(kx_bus_read(c.addr, c.size), 0u);
  // Stops the test here if the count is wrong, since the next line indexes the first entry.
  ASSERT_EQ(m.diagnostics().size(), 1u);
  EXPECT_EQ(m.diagnostics()[0], c.expected);
}

// Offsets are literal so each address can be checked against its text: the timer's base plus 0x60
// is 0x40030060. The case names become test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Models, PartReports,
    ::testing::Values(
        ReportCase{"TimerUnmodelled", TIMER0_BASE + 0x60, 4, false, "timer 0: read of unmodelled register 0x40030060"},
        ReportCase{"TimerReadOnly", TIMER0_BASE + 0x1C, 4, true,
                   "timer 0: write of 0x00000001 to read-only RIS (0x4003001C)"},
        ReportCase{"TimerNarrow", TIMER0_BASE + 0x20, 1, false,
                   "timer 0: 1-byte read of 0x40030020 taken as a word read"},
        ReportCase{"UartUnmodelled", UART0_BASE + 0x40, 4, true,
                   "UART0: write of 0x00000001 to unmodelled register 0x4000C040"},
        ReportCase{"UartNarrowWrite", UART0_BASE + 0x24, 1, true,
                   "UART0: 1-byte write of 0x4000C024 taken as a word write"},
        ReportCase{"AdcUnmodelled", ADC0_BASE + 0xF00, 4, false, "ADC0: read of unmodelled register 0x40038F00"},
        ReportCase{"AdcSequencerReadOnly", ADC0_BASE + 0x6C, 4, true,
                   "ADC0: write of 0x00000001 to read-only SSFSTAT (0x4003806C)"},
        ReportCase{"SysCtlUnmodelled", SYSCTL_BASE + 0x0F0, 4, true,
                   "system control: write of 0x00000001 to unmodelled register 0x400FE0F0"},
        ReportCase{"SysCtlReadOnlyBank", SYSCTL_BASE + 0xA08, 4, true,
                   "system control: write of 0x00000001 to read-only PR (0x400FEA08)"},
        ReportCase{"GpioUnmodelled", GPIO_PORTN_BASE + 0x530, 4, false,
                   "GPIO port N: read of unmodelled register 0x40064530"}),
    [](const auto &info) { return std::string(info.param.name); });

// A byte store is how firmware may queue a character: the UART takes it
// without a report.
TEST_F(McuTest, UartDataRegisterTakesAByteStore) {
  clock_on(SYSCTL_PERIPH_UART0);
  core.advance(sim::from_us(10));
  hw::write8(UART0_BASE, 'x');
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
  // Shows that the store really queued one character and was not just silently dropped.
  EXPECT_EQ(mcu.uart0().fifo_count(), 1u);
}

}  // namespace
}  // namespace kxtest
