// UART0 on the virtual board: the TX pin's waveform, the flags and FIFO,
// the clock source, the frame format, and the board's serial terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driverlib/gpio.h"
#include "seam/hw.h"
#include "regs/uart.h"
#include "driverlib/uart.h"
#include "tests/support/timer_uart_regs.h"
#include "sim/boards/kx5810_eval.h"
#include "utils/uartstdio.h"

namespace {

using kxtest::kUart0;
using sim::Time;

void console_pins_and_clocks(kxtest::Mcu &b) {
  b.enable(kxtest::kPeriphGpioA);
  GPIOPinConfigure(0x00000001);
  GPIOPinConfigure(0x00000401);
  GPIOPinTypeUART(0x40004000, 0x03);
  b.enable(kxtest::kPeriphUart0);
}

// The line level at t from its edges (idle high before the first).
int level_at(const std::vector<std::pair<Time, int>> &edges, Time t) {
  int level = 1;
  for (auto [et, l] : edges)
    if (et <= t) level = l;
  return level;
}

// Decodes 8-N-1 characters at `bit` units per bit from the edges of a line.
std::string decode(const std::vector<std::pair<Time, int>> &edges, double bit) {
  std::string out;
  Time after = 0;
  for (auto [t, l] : edges) {
    if (l != 0 || t < after) continue;
    const auto at = [&](double bits) { return level_at(edges, t + static_cast<Time>(bits * bit)); };
    if (at(0.5) != 0 || at(9.5) != 1) return out + "<framing>";
    unsigned c = 0;
    for (unsigned k = 0; k < 8; ++k) c |= static_cast<unsigned>(at(1.5 + k)) << k;
    out.push_back(static_cast<char>(c));
    after = t + static_cast<Time>(9.5 * bit);
  }
  return out;
}

TEST(UartModel, ConsoleSetUpPutsEightN1At115200BaudOnPA1) {
  kxtest::Mcu b;
  console_pins_and_clocks(b);
  kxtest::PinLog pa1(b.m, "PA1");
  UARTClockSourceSet(kUart0, 5);
  UARTStdioConfig(0, 115200, 16000000);
  UARTprintf("U%s\n", "k");
  b.m.advance(sim::from_ms(1));

  std::vector<std::pair<Time, int>> edges;
  for (auto e : pa1.edges)
    if (!edges.empty() || e.second == 0) edges.push_back(e);  // from the first start bit on
  ASSERT_GE(edges.size(), 10u);
  // "U" (0x55) toggles every bit: ten edges, start bit to stop bit, 9 bit times apart.
  const double bit = static_cast<double>(edges[9].first - edges[0].first) / 9.0;
  const double nominal = static_cast<double>(sim::kUnitsPerSecond) / 115200.0;
  EXPECT_LT(std::fabs(bit - nominal) / nominal, 0.01) << "bit time " << bit << " units";
  // Every edge of a character lies on a whole bit time from its start edge.
  for (std::size_t i = 1; i < 10; ++i) {
    const double n = static_cast<double>(edges[i].first - edges[0].first) / bit;
    EXPECT_NEAR(n, std::round(n), 0.02) << "edge " << i;
  }
  EXPECT_EQ(decode(edges, bit), "Uk\r\n");
  EXPECT_EQ(pa1.edges.back().second, 1);  // idle high at the end
  EXPECT_TRUE(b.m.diagnostics().empty()) << b.m.diagnostics().front();
}

TEST(UartModel, BoardTerminalDecodesWhatTheConsoleSends) {
  sim::Kx5810Eval board;
  sim::Machine &m = kxtest::with_rom(board).machine();
  kxtest::UartLog log(m);
  kxtest::PinLog pa1(m, "PA1");
  SysCtlPeripheralEnable(kxtest::kPeriphGpioA);
  SysCtlPeripheralEnable(kxtest::kPeriphUart0);
  m.advance(sim::from_us(1));
  GPIOPinConfigure(0x00000001);
  GPIOPinConfigure(0x00000401);
  GPIOPinTypeUART(0x40004000, 0x03);
  UARTClockSourceSet(kUart0, 5);
  UARTStdioConfig(0, 115200, 16000000);
  UARTprintf("Hello, %d%%!\n", -42);
  m.advance(sim::from_ms(2));
  EXPECT_EQ(log.bytes, "Hello, -42%!\r\n");
  EXPECT_EQ(board.terminal().framing_errors(), 0u);
  // The byte is reported at its stop bit's centre, 9.5 bit times after the start edge.
  Time start = 0;
  for (auto [t, l] : pa1.edges)
    if (l == 0) {
      start = t;
      break;
    }
  ASSERT_FALSE(log.times.empty());
  const double bits = static_cast<double>(log.times[0] - start) * 115200.0 / sim::kUnitsPerSecond;
  EXPECT_NEAR(bits, 9.5, 0.1);
}

TEST(UartModel, TerminalReportsAFrameWhoseStopBitIsLow) {
  sim::Kx5810Eval board;
  sim::Machine &m = kxtest::with_rom(board).machine();
  kxtest::UartLog log(m);
  sim::SerialTerminal &term = board.terminal();
  const Time bit = sim::kUnitsPerSecond / 115200;
  term.line(false);  // start bit, then the line stays low through the stop bit
  m.advance(12 * bit);
  term.line(true);
  m.advance(12 * bit);
  EXPECT_TRUE(log.bytes.empty());
  EXPECT_EQ(term.framing_errors(), 1u);
  ASSERT_FALSE(m.diagnostics().empty());
  EXPECT_NE(m.diagnostics().back().find("framing error"), std::string::npos);
}

TEST(UartModel, FlagsFollowTheFifo) {
  kxtest::Mcu b;
  b.enable(kxtest::kPeriphUart0);
  EXPECT_EQ(hw::read32(kUart0 + UART_O_FR), UART_FR_TXFE | UART_FR_RXFE);
  // FIFOs on, UART off: characters wait.
  hw::write32(kUart0 + UART_O_LCRH, UART_LCRH_WLEN_8 | UART_LCRH_FEN);
  hw::write32(kUart0 + UART_O_CTL, 0);
  for (unsigned i = 0; i < sim::Uart::kFifoDepth; ++i) {
    EXPECT_FALSE(hw::read32(kUart0 + UART_O_FR) & UART_FR_TXFF) << i;
    hw::write32(kUart0 + UART_O_DR, 'a');
  }
  EXPECT_EQ(hw::read32(kUart0 + UART_O_FR), UART_FR_TXFF | UART_FR_BUSY | UART_FR_RXFE);
  ASSERT_TRUE(b.m.diagnostics().empty());
  hw::write32(kUart0 + UART_O_DR, 'b');
  ASSERT_EQ(b.m.diagnostics().size(), 1u);
  EXPECT_NE(b.m.diagnostics()[0].find("character lost"), std::string::npos);
  EXPECT_NE(b.m.diagnostics()[0].find("0x000"), std::string::npos);

  // Enabled with divisor 1 on the 16 MHz system clock: 1 us a bit, ten a character.
  hw::write32(kUart0 + UART_O_IBRD, 1);
  hw::write32(kUart0 + UART_O_FBRD, 0);
  hw::write32(kUart0 + UART_O_CTL, UART_CTL_UARTEN | UART_CTL_TXE);
  b.m.advance(sim::from_us(16 * 10 - 5));
  EXPECT_EQ(b.mcu.uart0().fifo_count(), 0u);
  EXPECT_EQ(hw::read32(kUart0 + UART_O_FR), UART_FR_TXFE | UART_FR_BUSY | UART_FR_RXFE);
  b.m.advance(sim::from_us(10));
  EXPECT_EQ(hw::read32(kUart0 + UART_O_FR), UART_FR_TXFE | UART_FR_RXFE);

  // FIFOs off: a one-character holding register.
  hw::write32(kUart0 + UART_O_CTL, 0);
  hw::write32(kUart0 + UART_O_LCRH, UART_LCRH_WLEN_8);
  hw::write32(kUart0 + UART_O_DR, 'c');
  EXPECT_EQ(hw::read32(kUart0 + UART_O_FR), UART_FR_TXFF | UART_FR_BUSY | UART_FR_RXFE);
}

// Bit time on the TX line, in units, for a divisor and clock source.
Time bit_time(std::uint32_t source, std::uint32_t cpu_hz, std::uint32_t lcrh, std::uint8_t c,
              std::vector<int> *levels = nullptr) {
  kxtest::Mcu b;
  b.enable(kxtest::kPeriphUart0);
  b.mcu.sysctl().force_system_clock(cpu_hz);
  std::vector<std::pair<Time, bool>> edges;
  auto tx = b.mcu.uart0().tx;
  b.mcu.uart0().tx = [&](bool high) {
    edges.push_back({b.m.now(), high});
    if (tx) tx(high);
  };
  UARTClockSourceSet(kUart0, source);
  UARTConfigSetExpClk(kUart0, 16000000, 115200, lcrh);  // divisor 8 44/64
  UARTEnable(kUart0);
  UARTCharPut(kUart0, c);
  b.m.advance(sim::from_ms(1));
  if (edges.size() < 2) return 0;
  // The shortest gap between edges is one bit time.
  Time bit = sim::kNever;
  for (std::size_t i = 1; i < edges.size(); ++i) bit = std::min(bit, edges[i].first - edges[i - 1].first);
  if (levels) {
    const Time t0 = edges[0].first;
    for (unsigned k = 0; k < 13; ++k) {
      const Time t = t0 + k * bit + bit / 2;
      int l = 1;
      for (auto [et, el] : edges)
        if (et <= t) l = el;
      levels->push_back(l);
    }
  }
  return bit;
}

TEST(UartModel, BaudClockComesFromTheSelectedSource) {
  // 8 44/64 * 16 clocks per bit: 139 clocks.
  EXPECT_EQ(bit_time(UART_CC_PIOSC, 120000000, 0x70, 0x01), sim::cycles_to_time(139, 16000000));
  EXPECT_EQ(bit_time(UART_CC_SYSCLK, 120000000, 0x70, 0x01), sim::cycles_to_time(139, 120000000));
}

TEST(UartModel, LineControlSetsWordLengthParityAndStopBits) {
  // 7 data bits, even parity, two stop bits: 'A' = 1000001 has two ones, parity 0.
  std::vector<int> levels;
  ASSERT_NE(bit_time(UART_CC_PIOSC, 16000000, 0x40 | UART_LCRH_PEN | UART_LCRH_EPS | UART_LCRH_STP2 | UART_LCRH_FEN,
                     'A', &levels),
            0u);
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1}));
  levels.clear();
  // Odd parity of the same character: parity bit 1.
  bit_time(UART_CC_PIOSC, 16000000, 0x40 | UART_LCRH_PEN | UART_LCRH_FEN, 'A', &levels);
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
}

}  // namespace
