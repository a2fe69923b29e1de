// UART driver: register sequences, the wait on a full FIFO, the divisor.
#include <gtest/gtest.h>

#include "driverlib/uart.h"
#include "regs/uart.h"
#include "seam/hw.h"
#include "tests/support/bus_trace.h"
#include "tests/support/fixture.h"

namespace {

using kxtest::BusTrace;
using kxtest::R;
using kxtest::W;

// Checks the UART driver's register sequences on a simulated microcontroller, using UART 0 with
// its clock already on. Most tests trace a single call and compare the complete list of accesses.
// The full-FIFO test also needs the raw trace with its time stamps, to show that the driver polled
// until space appeared. Configuration leaves the UART off, so a test that wants characters sent
// calls the enable afterwards.
class UartDriver : public ::testing::Test, public kxtest::Mcu {
 protected:
  UartDriver() { enable(SYSCTL_PERIPH_UART0); }
  std::uint32_t reg(std::uint32_t offset) { return m.bus().peek(UART0_BASE + offset); }
};

TEST_F(UartDriver, CharPutWithRoomIsOneFlagReadAndOneDataWrite) {
  BusTrace trace(m);
  UARTCharPut(UART0_BASE, 'x');
  // Both FIFOs are empty and the full flag is clear, so a single read of the flags lets the
  // character through.
  EXPECT_EQ(trace.accesses(), (std::vector<kxtest::Access>{R(UART0_BASE + UART_O_FR, UART_FR_TXFE | UART_FR_RXFE),
                                                           W(UART0_BASE + UART_O_DR, 'x')}));
}

TEST_F(UartDriver, CharPutWithTheFifoFullWaitsUntilACharacterHasBeenSent) {
  UARTConfigSetExpClk(UART0_BASE, 16000000, 115200, 0x60);
  UARTEnable(UART0_BASE);
  // One character on the wire and sixteen waiting: the FIFO is full.
  for (int i = 0; i < 17; ++i) UARTCharPut(UART0_BASE, static_cast<std::uint8_t>('a' + i));
  ASSERT_TRUE(reg(UART_O_FR) & UART_FR_TXFF);
  const sim::Time first_start = m.now();

  BusTrace trace(m);
  UARTCharPut(UART0_BASE, 'z');
  const auto &raw = trace.raw();
  // The shortest valid trace is one read that finds the FIFO full, one that finds room, and the
  // data write.
  ASSERT_GE(raw.size(), 3u);
  // Covers everything but the final read and write. Adding 2 to the index avoids subtracting from
  // an unsigned size.
  for (std::size_t i = 0; i + 2 < raw.size(); ++i) {
    ASSERT_FALSE(raw[i].write);
    ASSERT_EQ(raw[i].addr, UART0_BASE + UART_O_FR);
    ASSERT_TRUE(raw[i].value & UART_FR_TXFF) << "read " << i;
  }
  const auto &last_read = raw[raw.size() - 2];
  EXPECT_EQ(last_read.addr, UART0_BASE + UART_O_FR);
  EXPECT_FALSE(last_read.value & UART_FR_TXFF);
  EXPECT_EQ(raw.back().addr, UART0_BASE + UART_O_DR);
  EXPECT_TRUE(raw.back().write);
  // The character in flight needed up to ten bit times of 1/115200 s.
  EXPECT_GT(raw.back().t - first_start, sim::from_us(10));
  // Ten bits at 115200 baud last 86.8 us, so one character time fits under 90 us. Waiting for a
  // second character would not.
  EXPECT_LT(raw.back().t - first_start, sim::from_us(90));
}

TEST_F(UartDriver, ClockSourceSetIsOneWriteAndLeavesTheOtherRegisters) {
  // Registers that must come through the call unchanged; they are compared as a snapshot taken
  // before and after.
  const std::uint32_t offsets[] = {UART_O_FR, UART_O_IBRD, UART_O_FBRD, UART_O_LCRH, UART_O_CTL};
  std::vector<std::uint32_t> before;
  for (std::uint32_t o : offsets) before.push_back(reg(o));
  BusTrace trace(m);
  UARTClockSourceSet(UART0_BASE, 5);
  EXPECT_EQ(trace.accesses(), (std::vector<kxtest::Access>{W(UART0_BASE + UART_O_CC, 5)}));
  std::vector<std::uint32_t> after;
  for (std::uint32_t o : offsets) after.push_back(reg(o));
  EXPECT_EQ(after, before);
  EXPECT_EQ(reg(UART_O_CC), 5u);
}

struct DivisorCase {
  // For 16 MHz and 115200 baud the divisor is 16000000 / (16 * 115200) = 8.68: integer part 8, and
  // 0.6806 * 64 = 43.6 rounds to 44.
  std::uint32_t clk, baud, ibrd, fbrd;
};

class UartDivisors : public UartDriver, public ::testing::WithParamInterface<DivisorCase> {};

TEST_P(UartDivisors, ConfigureStopsTheUartThenSetsDivisorFrameAndClearsErrors) {
  const DivisorCase c = GetParam();
  // Gives the configuration something to switch off: the FIFO bit in LCRH and 0x301 in CTL, both
  // read back in the list below.
  UARTEnable(UART0_BASE);
  BusTrace trace(m);
  UARTConfigSetExpClk(UART0_BASE, c.clk, c.baud, 0x60);
  // The control register is cleared before the divisor changes, and the frame word follows both
  // divisor parts. No later write sets CTL or the FIFO bit again, so the caller has to enable the
  // UART.
  EXPECT_EQ(trace.accesses(), (std::vector<kxtest::Access>{
                                  R(UART0_BASE + UART_O_FR, UART_FR_TXFE | UART_FR_RXFE),
                                  R(UART0_BASE + UART_O_LCRH, UART_LCRH_FEN),
                                  W(UART0_BASE + UART_O_LCRH, 0),
                                  R(UART0_BASE + UART_O_CTL, 0x301),
                                  W(UART0_BASE + UART_O_CTL, 0),
                                  W(UART0_BASE + UART_O_IBRD, c.ibrd),
                                  W(UART0_BASE + UART_O_FBRD, c.fbrd),
                                  W(UART0_BASE + UART_O_LCRH, 0x60),
                                  W(UART0_BASE + UART_O_ECR, 0),
                              }));
}

// clk / (16 baud) with the fraction in 1/64, rounded.
INSTANTIATE_TEST_SUITE_P(Rates, UartDivisors,
                         ::testing::Values(DivisorCase{16000000, 115200, 8, 44}, DivisorCase{120000000, 115200, 65, 7},
                                           DivisorCase{16000000, 9600, 104, 11}, DivisorCase{16000000, 1000000, 1, 0}));

TEST_F(UartDriver, EnableTurnsOnFifosThenUartTransmitterAndReceiver) {
  // Starts from a frame word without the FIFO bit; the enable must add 0x10 and keep the rest,
  // giving 0x70.
  hw::write32(UART0_BASE + UART_O_LCRH, 0x60);
  hw::write32(UART0_BASE + UART_O_CTL, 0);
  BusTrace trace(m);
  UARTEnable(UART0_BASE);
  EXPECT_EQ(trace.accesses(), (std::vector<kxtest::Access>{
                                  R(UART0_BASE + UART_O_LCRH, 0x60),
                                  W(UART0_BASE + UART_O_LCRH, 0x70),
                                  R(UART0_BASE + UART_O_CTL, 0),
                                  W(UART0_BASE + UART_O_CTL, 0x301),
                              }));
}

}  // namespace
