// The console line, UART0's TX pin PA1 to the board's serial terminal, run
// three ways: with the UART wired to drive its pin level by level only (as
// the model was before it could hand over whole frames), with a listener
// that watches PA1's edges (frames offered and refused), and with no such
// listener (the pin carries whole frames and the terminal reads them from
// their description). What the terminal decodes, when, what it reports,
// the pin's edges and what the firmware reads must not differ; and where
// nothing watches the pin a character must cost a couple of events.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/uart.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

using sim::Time;

constexpr std::uint32_t uart(std::uint32_t offset) { return UART0_BASE + offset; }
constexpr std::uint32_t kPa1 = gpio_data(GPIO_PORTA_BASE, 0x02);
constexpr const char *kText = "Hello, -42%!\r\n";
// A character at 115200 baud from 16 MHz: ten bits of 139 clocks.
constexpr Time kChar = sim::cycles_to_time(1390, 16'000'000);

// Diagnostics with their times.
class DiagnosticLog : public sim::Listener {
 public:
  void diagnostic(Time t, std::string_view text) override {
    lines.push_back(std::to_string(t) + " " + std::string(text));
  }
  bool watches_pin(std::string_view) const override { return false; }
  std::vector<std::string> lines;
};

// What a run shows: the terminal's bytes and times, its reports, the
// register reads the scenario made, and how many distinct times events
// fired at while the scenario waited.
struct Outcome {
  std::string bytes;
  std::vector<Time> times;
  std::vector<std::string> diagnostics;
  unsigned framing_errors = 0;
  std::vector<std::uint32_t> reads;
  std::vector<std::pair<Time, int>> edges;  // PA1's, where watched
  std::size_t event_times = 0;
};

enum class Mode { kBitByBit, kWatched, kWhole };

// A board with its console pins set up and the scenario's means.
class Line {
 public:
  explicit Line(Mode mode) {
    m.add_listener(diagnostics_);
    if (mode != Mode::kWhole) pa1_ = std::make_unique<PinLog>(m, "PA1");
    if (mode == Mode::kBitByBit) mcu.uart(0).tx_frame = nullptr;
    enable(core, SYSCTL_PERIPH_GPIOA);
    reg_write(GPIO_PORTA_BASE + GPIO_O_PCTL, nibble(0, 1) | nibble(1, 1));
    reg_write(GPIO_PORTA_BASE + GPIO_O_AFSEL, 0x03);
    reg_write(GPIO_PORTA_BASE + GPIO_O_DEN, 0x03);
    enable(core, SYSCTL_PERIPH_UART0);
    divisor(8, 44);
    reg_write(uart(UART_O_LCRH), UART_LCRH_WLEN_8 | UART_LCRH_FEN);
    reg_write(uart(UART_O_CC), UART_CC_PIOSC);
    reg_write(uart(UART_O_CTL), UART_CTL_UARTEN | UART_CTL_TXE | UART_CTL_RXE);
  }
  ~Line() { m.remove_listener(diagnostics_); }

  void divisor(std::uint32_t ibrd, std::uint32_t fbrd) {
    reg_write(uart(UART_O_IBRD), ibrd);
    reg_write(uart(UART_O_FBRD), fbrd);
  }
  // Time passes event by event (an event due now fires a unit later).
  void wait(Time d) {
    const Time end = m.now() + d;
    while (m.scheduler().next() <= end) {
      core.advance(std::max<Time>(m.scheduler().next() - m.now(), 1));
      ++event_times_;
    }
    if (end > m.now()) core.advance(end - m.now());
  }
  // Each character once the FIFO has room, waiting for it event by event.
  void send(const std::string &text) {
    for (char c : text) {
      while (reg_read(uart(UART_O_FR)) & UART_FR_TXFF) wait(m.scheduler().next() - m.now());
      reg_write(uart(UART_O_DR), static_cast<std::uint8_t>(c));
    }
  }
  void read(std::uint32_t addr) { reads_.push_back(reg_read(addr)); }

  Outcome finish() {
    wait(sim::from_ms(3));
    Outcome o{log_.bytes, log_.times, diagnostics_.lines, board.terminal().framing_errors(), reads_, {}, event_times_};
    if (pa1_) o.edges = pa1_->edges;
    return o;
  }

  sim::Kx5810Eval board;
  sim::Kx5810 &mcu = board.mcu();
  sim::Machine &m = board.machine();
  sim::HostCore core{m};

 private:
  UartLog log_{m};
  DiagnosticLog diagnostics_;
  std::unique_ptr<PinLog> pa1_;
  std::vector<std::uint32_t> reads_;
  std::size_t event_times_ = 0;
};

Outcome run(const std::function<void(Line &)> &scenario, Mode mode) {
  Line line(mode);
  scenario(line);
  return line.finish();
}

struct Scenario {
  const char *name;
  std::function<void(Line &)> run;
  std::function<void(const Outcome &)> check;  // on the run without a watcher
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

class ConsoleLine : public ::testing::TestWithParam<Scenario> {};

void expect_same(const Outcome &o, const Outcome &reference) {
  EXPECT_EQ(o.bytes, reference.bytes);
  EXPECT_EQ(o.times, reference.times);
  EXPECT_EQ(o.diagnostics, reference.diagnostics);
  EXPECT_EQ(o.framing_errors, reference.framing_errors);
  EXPECT_EQ(o.reads, reference.reads);
}

TEST_P(ConsoleLine, DecodesTheSameWithAndWithoutAWatcherOfTheEdges) {
  const Outcome reference = run(GetParam().run, Mode::kBitByBit);
  const Outcome watched = run(GetParam().run, Mode::kWatched);
  const Outcome whole = run(GetParam().run, Mode::kWhole);
  {
    SCOPED_TRACE("PA1 watched");
    expect_same(watched, reference);
    EXPECT_EQ(watched.edges, reference.edges);
  }
  {
    SCOPED_TRACE("nothing watches PA1");
    expect_same(whole, reference);
  }
  GetParam().check(whole);
}

void decodes_text(const Outcome &o) {
  EXPECT_EQ(o.bytes, kText);
  EXPECT_EQ(o.framing_errors, 0u);
}

// Mid-character: a few characters in, between two bit edges.
void into_third_character(Line &l) { l.wait(2 * kChar + kChar * 43 / 100); }

const Scenario kScenarios[] = {
    Scenario{"Text", [](Line &l) { l.send(kText); }, decodes_text},
    // 8 30/64: 2.5 % fast, every sample still inside its bit.
    Scenario{"DivisorSlightlyFast",
             [](Line &l) {
               l.divisor(8, 30);
               l.send(kText);
             },
             decodes_text},
    // Half and twice the terminal's baud rate: garbage, as on a real line.
    Scenario{"DivisorForHalfTheBaudRate",
             [](Line &l) {
               l.divisor(17, 24);
               l.send(kText);
             },
             [](const Outcome &o) { EXPECT_NE(o.bytes, kText); }},
    Scenario{"DivisorForTwiceTheBaudRate",
             [](Line &l) {
               l.divisor(4, 22);
               l.send(kText);
             },
             [](const Outcome &o) {
               EXPECT_NE(o.bytes, kText);
               EXPECT_GT(o.framing_errors, 0u);
             }},
    // A character keeps the bit time it started with; the next ones
    // go out at the new one, 7.5 times too fast for the terminal.
    Scenario{"BaudClockChangesMidCharacter",
             [](Line &l) {
               clock_120mhz_from_pll();
               l.send("Hello");
               into_third_character(l);
               reg_write(uart(UART_O_CC), UART_CC_SYSCLK);
             },
             [](const Outcome &o) { EXPECT_EQ(o.bytes.substr(0, 3), "Hel"); }},
    Scenario{"DivisorChangesMidCharacter",
             [](Line &l) {
               l.send("Hello");
               into_third_character(l);
               l.divisor(17, 24);
             },
             [](const Outcome &o) {
               EXPECT_EQ(o.bytes.substr(0, 3), "Hel");
               EXPECT_NE(o.bytes, "Hello");
             }},
    // Disabled, the UART finishes the character on the wire; the rest
    // waits until it is enabled again.
    Scenario{"DisabledMidCharacter",
             [](Line &l) {
               l.send(kText);
               into_third_character(l);
               reg_write(uart(UART_O_CTL), 0);
               l.wait(sim::from_ms(1));
               reg_write(uart(UART_O_CTL), UART_CTL_UARTEN | UART_CTL_TXE);
             },
             decodes_text},
    // PA1 to its GPIO function mid-character, driven high then low,
    // and back to the UART in the middle of a later one. 'U' has an
    // edge at every bit.
    Scenario{"PinRemuxedMidCharacter",
             [](Line &l) {
               reg_write(GPIO_PORTA_BASE + GPIO_O_DIR, 0x02);
               reg_write(kPa1, 0x02);
               l.send("UUUUUUUUUU");
               into_third_character(l);
               reg_write(GPIO_PORTA_BASE + GPIO_O_AFSEL, 0x01);
               l.wait(kChar / 2);
               reg_write(kPa1, 0);
               l.wait(kChar * 3 / 2);
               reg_write(GPIO_PORTA_BASE + GPIO_O_AFSEL, 0x03);
             },
             [](const Outcome &o) {
               EXPECT_EQ(o.bytes.substr(0, 2), "UU");
               EXPECT_NE(o.bytes, "UUUUUUUUUU");
               EXPECT_GT(o.framing_errors, 0u);
             }},
    // Muxed away and back where the pin's level stays what it was:
    // 0x0F, the data bits 1111 0000, muxed at bit 2.
    Scenario{"PinRemuxedAtTheSameLevel",
             [](Line &l) {
               reg_write(GPIO_PORTA_BASE + GPIO_O_DIR, 0x02);
               reg_write(kPa1, 0x02);
               l.send("\x0f\x0f\x0f\x0f");
               l.wait(kChar + kChar / 4);
               reg_write(GPIO_PORTA_BASE + GPIO_O_AFSEL, 0x01);
               l.wait(kChar);
               reg_write(GPIO_PORTA_BASE + GPIO_O_AFSEL, 0x03);
             },
             // The second character ends on the GPIO's high level; the
             // third is picked up at its first falling edge, bit 5.
             [](const Outcome &o) { EXPECT_EQ(o.bytes.substr(0, 2), "\x0f\xff"); }},
    // The pin goes high at the very instant of a sample (bit 4 of the
    // second 'U', low): the sample, an event, comes before the
    // processor's store at the same time and sees the low level.
    Scenario{"PinRemuxedAtASampleInstant",
             [](Line &l) {
               reg_write(GPIO_PORTA_BASE + GPIO_O_DIR, 0x02);
               reg_write(kPa1, 0x02);
               l.send("U");
               l.wait(2 * kChar);
               const Time access = sim::cycles_to_time(3, l.m.cpu_hz());
               const Time start = l.m.now() + access;  // the store to the data register
               reg_write(uart(UART_O_DR), 'U');
               l.wait(start + 9 * sim::kUnitsPerSecond / (2 * 115200) - access - l.m.now());
               reg_write(GPIO_PORTA_BASE + GPIO_O_AFSEL, 0x01);
             },
             // Data bits 1010 from the UART, 1111 from the GPIO.
             [](const Outcome &o) { EXPECT_EQ(o.bytes, "U\xf5"); }},
    // 9 49/64 at 16 MHz puts sample 4 on edge 4: which comes first is
    // the order of their events, so the frame is sampled edge by edge.
    // 0x84 has bit 3 (d2) 1 and bit 4 (d3) 0.
    Scenario{"SampleOnAnEdge",
             [](Line &l) {
               l.divisor(9, 49);
               l.send("\x84\x84\x84\x84");
             },
             [](const Outcome &o) { EXPECT_EQ(o.bytes.size(), 4u); }},
    // Five-bit words end before the terminal's stop-bit sample: the
    // next character decides it.
    Scenario{"FiveBitWords",
             [](Line &l) {
               reg_write(uart(UART_O_LCRH),
                         UART_LCRH_FEN);  // word length field 0: five bits
               l.send("\x15\x0a\x15\x0a\x1f");
             },
             [](const Outcome &o) { EXPECT_NE(o.bytes, "\x15\x0a\x15\x0a\x1f"); }},
    // From eight-bit to five-bit words between two characters.
    Scenario{"WordLengthChanges",
             [](Line &l) {
               l.send("UU");
               l.wait(3 * kChar);
               reg_write(uart(UART_O_LCRH), UART_LCRH_FEN);
               l.send("\x15\x15\x15");
             },
             [](const Outcome &o) { EXPECT_EQ(o.bytes.substr(0, 2), "UU"); }},
    // A port reset mid-character leaves PA1 undriven: the terminal
    // keeps the level it last saw.
    Scenario{"PortResetMidCharacter",
             [](Line &l) {
               l.send(kText);
               into_third_character(l);
               l.mcu.gpio('A').reset();
             },
             // The third character, 'l' = 0x6C, stays at its data bit
             // 3, high, from there on.
             [](const Outcome &o) { EXPECT_EQ(o.bytes, "He\xfc"); }},
    // At half the baud rate 0x07 is read with its stop bit low, and
    // the line rises later in the frame: the next start bit is seen.
    Scenario{"FramingErrorsReadWhole",
             [](Line &l) {
               l.divisor(17, 24);
               l.send("\x07\x07\x07\x07");
             },
             [](const Outcome &o) { EXPECT_EQ(o.framing_errors, 4u); }},
    Scenario{"UartResetMidCharacter",
             [](Line &l) {
               l.send(kText);
               into_third_character(l);
               l.mcu.uart(0).reset();
             },
             // The third character, 'l' = 0x6C, is cut after its
             // data bit 2: the idle line gives ones from bit 3 on.
             [](const Outcome &o) { EXPECT_EQ(o.bytes, "He\xfc"); }},
    // The firmware reads the pin and its edge detection: the levels of
    // the waveform, the raw status set again by the next falling edge.
    Scenario{"PinAndEdgeDetectionRead",
             [](Line &l) {
               l.send(kText);
               for (unsigned i = 0; i < 40; ++i) {
                 l.wait(kChar / 7);
                 l.read(kPa1);
                 l.read(GPIO_PORTA_BASE + GPIO_O_RIS);
                 if (i % 9 == 4) reg_write(GPIO_PORTA_BASE + GPIO_O_ICR, 0x02);
               }
             },
             [](const Outcome &o) {
               decodes_text(o);
               // Reads alternate: the pin, the raw status. Both seen low and high.
               unsigned seen[2][2] = {};
               for (std::size_t i = 0; i < o.reads.size(); ++i) ++seen[i % 2][o.reads[i] == 0x02];
               for (auto &s : seen) {
                 EXPECT_GT(s[0], 0u);
                 EXPECT_GT(s[1], 0u);
               }
             }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleLine, ::testing::ValuesIn(kScenarios),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ConsoleLineCost, IsTwoEventsACharacterWhereNothingWatchesThePin) {
  const std::string text(200, 'U');
  const auto send = [&](Line &l) { l.send(text); };
  const Outcome edges = run(send, Mode::kWatched);
  const Outcome whole = run(send, Mode::kWhole);
  ASSERT_EQ(whole.bytes, text);
  ASSERT_EQ(whole.times, edges.times);
  // Bit by bit: ten edges and ten samples a character.
  EXPECT_GE(edges.event_times, 19 * text.size());
  // Whole: the end of the frame and the stop bit's sample (the first
  // character is shifted bit by bit: it sets PA1's edge status).
  EXPECT_LE(whole.event_times, 2 * text.size() + 30);
}

TEST(ConsoleLineListener, ThatComesMidCharacterHearsTheRestOfItsEdges) {
  const Outcome all_along = run([](Line &l) { l.send(kText); }, Mode::kBitByBit);
  Time joined = 0;
  std::vector<std::pair<Time, int>> heard;
  const Outcome late = run(
      [&](Line &l) {
        l.send(kText);
        into_third_character(l);
        joined = l.m.now();
        PinLog pa1(l.m, "PA1");
        l.wait(sim::from_ms(2));
        heard = pa1.edges;
      },
      Mode::kWhole);
  std::vector<std::pair<Time, int>> expected;
  for (auto e : all_along.edges)
    if (e.first > joined && e.first <= joined + sim::from_ms(2)) expected.push_back(e);
  ASSERT_GT(expected.size(), 20u);
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(late.bytes, kText);
  EXPECT_EQ(late.times, all_along.times);
}

}  // namespace
}  // namespace kxtest
