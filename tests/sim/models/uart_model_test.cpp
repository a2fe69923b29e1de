// UART0 through its registers: the TX pin's waveform, the flags and FIFO,
// the baud clock source, the frame format, and the board's serial terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/uart.h"
#include "sim/models/uart.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

using sim::Time;
using Edges = std::vector<std::pair<Time, int>>;

constexpr std::uint32_t uart(std::uint32_t offset) { return UART0_BASE + offset; }

// PA0 and PA1 to UART0's receive and transmit lines (function 1), both clocks on.
void console_pins(sim::HostCore &core) {
  enable(core, SYSCTL_PERIPH_GPIOA);
  reg_write(GPIO_PORTA_BASE + GPIO_O_PCTL, nibble(0, 1) | nibble(1, 1));
  reg_write(GPIO_PORTA_BASE + GPIO_O_AFSEL, 0x03);
  reg_write(GPIO_PORTA_BASE + GPIO_O_DEN, 0x03);
  enable(core, SYSCTL_PERIPH_UART0);
}

// 115200 baud from a 16 MHz baud clock: 16 MHz / (16 x 115200) = 8.68, a
// divisor of 8 + 44/64. Transmitter and receiver on.
void baud_115200(std::uint32_t source, std::uint32_t lcrh) {
  reg_write(uart(UART_O_CC), source);
  reg_write(uart(UART_O_IBRD), 8);
  reg_write(uart(UART_O_FBRD), 44);
  reg_write(uart(UART_O_LCRH), lcrh);
  reg_write(uart(UART_O_CTL), UART_CTL_UARTEN | UART_CTL_TXE | UART_CTL_RXE);
}

// Each character into the transmit FIFO once it has room.
void send(const std::string &text) {
  for (char c : text) {
    for (int i = 0; i < 100000 && (reg_read(uart(UART_O_FR)) & UART_FR_TXFF); ++i) {
    }
    reg_write(uart(UART_O_DR), static_cast<std::uint8_t>(c));
  }
}

// The line level at t from its edges (idle high before the first).
int level_at(const Edges &edges, Time t) {
  int level = 1;
  for (auto [et, l] : edges)
    if (et <= t) level = l;
  return level;
}

// Decodes 8-N-1 characters at `bit` units per bit from the edges of a line.
std::string decode(const Edges &edges, double bit) {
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

// Edges from the first start bit on.
Edges from_first_start(const Edges &all) {
  Edges edges;
  for (auto e : all)
    if (!edges.empty() || e.second == 0) edges.push_back(e);
  return edges;
}

class UartModel : public McuTest {};

TEST_F(UartModel, DivisorFor115200BaudPutsEightN1FramesOnPA1) {
  console_pins(core);
  PinLog pa1(m, "PA1");
  baud_115200(UART_CC_PIOSC, UART_LCRH_WLEN_8 | UART_LCRH_FEN);
  send("Uk\r\n");
  core.advance(sim::from_ms(1));

  const Edges edges = from_first_start(pa1.edges);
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
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

// The firmware busy-waits on PA1's data while UART0 sends, with no
// listener on the pin (it carries the frames): for each wait, when it
// ended, the polls left and the level it ended on. "U" changes level at
// every bit, "q" (0x71) holds it for up to three.
std::vector<std::string> waits_on_tx(bool step_polls) {
  OnPart<sim::Kx5810> part;
  sim::Machine &m = part.m;
  sim::HostCore &core = part.core;
  core.set_step_polls(step_polls);
  console_pins(core);
  baud_115200(UART_CC_PIOSC, UART_LCRH_WLEN_8 | UART_LCRH_FEN);
  send("Uq");
  constexpr std::uint32_t kPa1 = gpio_data(GPIO_PORTA_BASE, 0x02);
  std::vector<std::string> out;
  for (int i = 0; i < 14; ++i) {
    const std::uint32_t level = reg_read(kPa1);
    const std::uint32_t left = core.wait_while(kPa1, 0x02, level, 1000);
    out.push_back(std::to_string(m.now()) + " left " + std::to_string(left) + " level " +
                  std::to_string(reg_read(kPa1)));
  }
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
  return out;
}

TEST(UartPin, BusyWaitsOnTheTxPinEndAtEachEdgeAsPollingOneByOneDoes) {
  const std::vector<std::string> stepped = waits_on_tx(true), skipped = waits_on_tx(false);
  ASSERT_EQ(stepped.size(), skipped.size());
  for (std::size_t i = 0; i < stepped.size(); ++i) EXPECT_EQ(stepped[i], skipped[i]) << "wait " << i;
}

class UartOnBoard : public BoardTest {};

TEST_F(UartOnBoard, TerminalDecodesWhatTheUartSends) {
  UartLog log(m);
  PinLog pa1(m, "PA1");
  console_pins(core);
  baud_115200(UART_CC_PIOSC, UART_LCRH_WLEN_8 | UART_LCRH_FEN);
  send("Hello, -42%!\r\n");
  core.advance(sim::from_ms(2));
  EXPECT_EQ(log.bytes, "Hello, -42%!\r\n");
  EXPECT_EQ(board.terminal().framing_errors(), 0u);
  // The byte is reported at its stop bit's centre, 9.5 bit times after the start edge.
  const Edges edges = from_first_start(pa1.edges);
  ASSERT_FALSE(edges.empty());
  ASSERT_FALSE(log.times.empty());
  const double bits = static_cast<double>(log.times[0] - edges[0].first) * 115200.0 / sim::kUnitsPerSecond;
  EXPECT_NEAR(bits, 9.5, 0.1);
}

TEST_F(UartOnBoard, TerminalReportsAFrameWhoseStopBitIsLow) {
  UartLog log(m);
  sim::SerialTerminal &term = board.terminal();
  const Time bit = sim::kUnitsPerSecond / 115200;
  term.line(false);  // start bit, then the line stays low through the stop bit
  core.advance(12 * bit);
  term.line(true);
  core.advance(12 * bit);
  EXPECT_TRUE(log.bytes.empty());
  EXPECT_EQ(term.framing_errors(), 1u);
  ASSERT_FALSE(m.diagnostics().empty());
  EXPECT_NE(m.diagnostics().back().find("framing error"), std::string::npos);
}

TEST_F(UartModel, FlagsFollowTheFifo) {
  enable(SYSCTL_PERIPH_UART0);
  EXPECT_EQ(reg_read(uart(UART_O_FR)), UART_FR_TXFE | UART_FR_RXFE);
  // FIFOs on, UART off: characters wait.
  reg_write(uart(UART_O_LCRH), UART_LCRH_WLEN_8 | UART_LCRH_FEN);
  reg_write(uart(UART_O_CTL), 0);
  for (unsigned i = 0; i < sim::Uart::kFifoDepth; ++i) {
    EXPECT_FALSE(reg_read(uart(UART_O_FR)) & UART_FR_TXFF) << i;
    reg_write(uart(UART_O_DR), 'a');
  }
  EXPECT_EQ(reg_read(uart(UART_O_FR)), UART_FR_TXFF | UART_FR_BUSY | UART_FR_RXFE);
  ASSERT_TRUE(m.diagnostics().empty());
  reg_write(uart(UART_O_DR), 'b');
  ASSERT_EQ(m.diagnostics().size(), 1u);
  EXPECT_NE(m.diagnostics()[0].find("character lost"), std::string::npos);
  EXPECT_NE(m.diagnostics()[0].find("0x000"), std::string::npos);

  // Enabled with divisor 1 on the 16 MHz system clock: 1 us a bit, ten a character.
  reg_write(uart(UART_O_IBRD), 1);
  reg_write(uart(UART_O_FBRD), 0);
  reg_write(uart(UART_O_CTL), UART_CTL_UARTEN | UART_CTL_TXE);
  core.advance(sim::from_us(16 * 10 - 5));
  EXPECT_EQ(reg_read(uart(UART_O_FR)), UART_FR_TXFE | UART_FR_BUSY | UART_FR_RXFE);  // the last one on the wire
  core.advance(sim::from_us(10));
  EXPECT_EQ(reg_read(uart(UART_O_FR)), UART_FR_TXFE | UART_FR_RXFE);

  // FIFOs off: a one-character holding register.
  reg_write(uart(UART_O_CTL), 0);
  reg_write(uart(UART_O_LCRH), UART_LCRH_WLEN_8);
  reg_write(uart(UART_O_DR), 'c');
  EXPECT_EQ(reg_read(uart(UART_O_FR)), UART_FR_TXFF | UART_FR_BUSY | UART_FR_RXFE);
}

// One character on PA1 at the 8 44/64 divisor: the line's edges.
class UartFrame : public McuTest {
 protected:
  Edges send_one(std::uint32_t source, std::uint32_t lcrh, std::uint8_t c) {
    console_pins(core);
    PinLog pa1(m, "PA1");
    baud_115200(source, lcrh);
    reg_write(uart(UART_O_DR), c);
    core.advance(sim::from_ms(1));
    return from_first_start(pa1.edges);
  }
  // The shortest gap between edges is one bit time.
  static Time bit_time(const Edges &edges) {
    Time bit = sim::kNever;
    for (std::size_t i = 1; i < edges.size(); ++i) bit = std::min(bit, edges[i].first - edges[i - 1].first);
    return bit;
  }
  // The line at the centre of each of `n` bit times from the start edge.
  static std::vector<int> levels(const Edges &edges, unsigned n) {
    std::vector<int> out;
    const Time bit = bit_time(edges);
    for (unsigned k = 0; k < n; ++k) out.push_back(level_at(edges, edges[0].first + k * bit + bit / 2));
    return out;
  }
};

struct BaudCase {
  const char *name;
  std::uint32_t source;  // UART_CC
  bool pll;              // the system clock at 120 MHz, else 16 MHz
  std::uint32_t baud_clock_hz;
};

class UartBaudClock : public UartFrame, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(UartBaudClock, BitTimeIsTheDivisorInClocksOfTheSelectedSource) {
  const BaudCase &c = GetParam();
  if (c.pll) clock_120mhz_from_pll();
  const Edges edges = send_one(c.source, UART_LCRH_WLEN_8 | UART_LCRH_FEN, 0x01);
  ASSERT_GE(edges.size(), 2u);
  // 8 44/64 x 16 clocks a bit: 139 clocks.
  EXPECT_EQ(bit_time(edges), sim::cycles_to_time(139, c.baud_clock_hz));
}

INSTANTIATE_TEST_SUITE_P(Table, UartBaudClock,
                         ::testing::Values(BaudCase{"InternalOscillator", UART_CC_PIOSC, true, 16000000},
                                           BaudCase{"SystemClockAt120MHz", UART_CC_SYSCLK, true, 120000000},
                                           BaudCase{"SystemClockAt16MHz", UART_CC_SYSCLK, false, 16000000}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FrameCase {
  const char *name;
  std::uint32_t lcrh;
  std::uint8_t c;
  std::vector<int> levels;  // start bit, data bits from bit 0, parity, stop bits, idle
};

class UartLineControl : public UartFrame, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(UartLineControl, SetsWordLengthParityAndStopBits) {
  const FrameCase &c = GetParam();
  const Edges edges = send_one(UART_CC_PIOSC, c.lcrh, c.c);
  ASSERT_GE(edges.size(), 2u);
  EXPECT_EQ(levels(edges, c.levels.size()), c.levels);
}

// 'A' = 1000001 has two ones: even parity 0, odd parity 1.
INSTANTIATE_TEST_SUITE_P(Table, UartLineControl,
                         ::testing::Values(FrameCase{"SevenBitsEvenParityTwoStopBits",
                                                     UART_LCRH_WLEN_7 | UART_LCRH_PEN | UART_LCRH_EPS | UART_LCRH_STP2 |
                                                         UART_LCRH_FEN,
                                                     'A',
                                                     {0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},
                                           FrameCase{"SevenBitsOddParityOneStopBit",
                                                     UART_LCRH_WLEN_7 | UART_LCRH_PEN | UART_LCRH_FEN,
                                                     'A',
                                                     {0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kxtest
