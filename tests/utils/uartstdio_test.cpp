// The console: set-up through the ROM, UARTwrite's newline rule, the format
// language byte for byte, and silence before a UART is selected.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "driverlib/gpio.h"
#include "driverlib/uart.h"
#include "regs/uart.h"
#include "tests/support/bus_trace.h"
#include "tests/support/fixture.h"
#include "utils/uartstdio.h"

namespace {

// Characters written to UART0's data register while `f` runs.
std::string sent(sim::Machine &m, const std::function<void()> &f) {
  // Recording covers only what `f` does: the trace is created just before the call, so set-up done
  // earlier by a fixture is left out.
  kxtest::BusTrace trace(m);
  f();
  std::string out;
  // Other register writes are dropped by the address test, and the bytes keep the order in which
  // they were written.
  for (const auto &a : trace.writes())
    if (a.addr == UART0_BASE + UART_O_DR) out.push_back(static_cast<char>(a.value));
  return out;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own
// microcontroller and a freshly configured console. The `Mcu` base is constructed before the
// constructor body runs, which is why the body can already call `enable`.
class Console : public ::testing::Test, public kxtest::Mcu {
 protected:
  Console() {
    // `enable` also advances the machine by 1 us, so the port answers by the time the pin calls
    // below access its registers.
    enable(SYSCTL_PERIPH_GPIOA);
    GPIOPinConfigure(0x00000001);
    GPIOPinConfigure(0x00000401);
    GPIOPinTypeUART(GPIO_PORTA_BASE, 0x03);
    enable(SYSCTL_PERIPH_UART0);
    UARTClockSourceSet(UART0_BASE, 5);
    // The last argument is the UART's clock in Hz, from which the baud divisor is worked out.
    UARTStdioConfig(0, 115200, 16000000);
  }
};

TEST_F(Console, ConfigSelectsUart0AndSetsUp115200BaudFrom16MHz) {
  // 16000000 / (16 * 115200) is about 8.68: the integer part 8 goes here, and the fraction in
  // 64ths, 0.68 * 64 rounded, gives the 44 below.
  EXPECT_EQ(m.bus().peek(UART0_BASE + UART_O_IBRD), 8u);
  EXPECT_EQ(m.bus().peek(UART0_BASE + UART_O_FBRD), 44u);
  EXPECT_EQ(m.bus().peek(UART0_BASE + UART_O_LCRH), 0x70u);
  // Masked, so that other bits of the control register do not affect the check.
  EXPECT_EQ(m.bus().peek(UART0_BASE + UART_O_CTL) & 0x301, 0x301u);
  // The streamed `front()` is evaluated only when the check fails, that is, when the list has an
  // element.
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

// `len` is held apart from `buf` so that a case can pass less than the whole buffer. `result`
// counts source bytes taken, without the added carriage returns: "a\nb" puts four bytes on the
// line and returns 3.
struct WriteCase {
  const char *name;
  std::string buf;
  std::uint32_t len;
  std::string bytes;
  int result;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the struct's raw bytes.
void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }

class ConsoleWrite : public Console, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConsoleWrite, SendsWithCarriageReturnsAndCountsBytesTaken) {
  const WriteCase c = GetParam();
  // No case expects -1, so a result that was never assigned cannot pass.
  int result = -1;
  EXPECT_EQ(sent(m, [&] { result = UARTwrite(c.buf.data(), c.len); }), c.bytes);
  EXPECT_EQ(result, c.result);
}

// The case with a zero inside needs the explicit length 5, since a string built from the bare
// literal would end at the zero. Output stops there and the result is 2, not 5.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWrite,
                         ::testing::Values(WriteCase{"newline", "a\nb", 3, "a\r\nb", 3},
                                           WriteCase{"empty", "ab", 0, "", 0},
                                           WriteCase{"zero_inside", std::string("ab\0cd", 5), 5, "ab", 2},
                                           WriteCase{"shorter_length", "abcdef", 4, "abcd", 4},
                                           WriteCase{"lone_newline", "\n", 1, "\r\n", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The call is kept as a function because its arguments differ in number and type from case to
// case. It runs inside the test body, after the fixture has configured the console, not when the
// table is built.
struct FormatCase {
  const char *name;
  std::function<void()> call;
  std::string bytes;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class ConsoleFormat : public Console, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ConsoleFormat, PrintsExactly) { EXPECT_EQ(sent(m, GetParam().call), GetParam().bytes); }

// At namespace scope, so the captureless lambdas in the table can use them.
const char *const kAb = "ab";
const char *const kAbc = "abc";

// Padding depends on the width less the digits after the first and less a minus sign; only a
// remainder from 2 to 15 pads, with one character fewer than the remainder. So `%15d` of 7 gets 14
// spaces, while `%16d` leaves 16 and gets none. `%19d` of 12345 leaves 19 - 4 = 15, hence 14
// spaces again. With zero fill the minus sign comes before the zeros, with space fill after the
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleFormat,
    ::testing::Values(
        FormatCase{"crlf_in_format", [] { UARTprintf("x\r\ny"); }, "x\r\r\ny"},
        FormatCase{"zero", [] { UARTprintf("%d", 0); }, "0"},
        FormatCase{"width5", [] { UARTprintf("%5d", 42); }, "   42"},
        FormatCase{"width5_zero_fill", [] { UARTprintf("%05d", 42); }, "00042"},
        FormatCase{"negative_zero_fill", [] { UARTprintf("%05d", -42); }, "-0042"},
        FormatCase{"negative_space_fill", [] { UARTprintf("%5d", -42); }, "  -42"},
        FormatCase{"no_truncation", [] { UARTprintf("%2d", 12345); }, "12345"},
        FormatCase{"width15", [] { UARTprintf("%15d", 7); }, std::string(14, ' ') + "7"},
        FormatCase{"width16_no_padding", [] { UARTprintf("%16d", 7); }, "7"},
        FormatCase{"i_conversion", [] { UARTprintf("%i", -3); }, "-3"},
        FormatCase{"hex_x", [] { UARTprintf("%x", 255u); }, "ff"},
        FormatCase{"hex_X", [] { UARTprintf("%X", 255u); }, "ff"},
        FormatCase{"hex_p", [] { UARTprintf("%p", 255u); }, "ff"},
        FormatCase{"hex_zero_fill", [] { UARTprintf("%04x", 171u); }, "00ab"},
        FormatCase{"unsigned_all_ones", [] { UARTprintf("%u", 0xFFFFFFFFu); }, "4294967295"},
        FormatCase{"signed_all_ones", [] { UARTprintf("%d", static_cast<std::int32_t>(0xFFFFFFFFu)); }, "-1"},
        FormatCase{"most_negative", [] { UARTprintf("%d", static_cast<std::int32_t>(0x80000000u)); }, "-2147483648"},
        FormatCase{"hex_all_ones", [] { UARTprintf("%x", 0xFFFFFFFFu); }, "ffffffff"},
        FormatCase{"string_padded", [] { UARTprintf("%5s", kAb); }, "ab   "},
        FormatCase{"string_zero_fill_pads_spaces", [] { UARTprintf("%05s", kAb); }, "ab   "},
        FormatCase{"string_longer_than_width", [] { UARTprintf("%1s", kAbc); }, "abc"},
        FormatCase{"string_newline", [] { UARTprintf("%s", "a\nb"); }, "a\r\nb"},
        FormatCase{"char_low_byte", [] { UARTprintf("%c", 0x141u); }, "A"},
        FormatCase{"char_zero", [] { UARTprintf("<%c>", 0u); }, "<>"},
        FormatCase{"char_newline", [] { UARTprintf("%c", static_cast<unsigned>('\n')); }, "\r\n"},
        FormatCase{"percent", [] { UARTprintf("100%%"); }, "100%"},
        FormatCase{"percent_with_width", [] { UARTprintf("%5%"); }, "%"},
        FormatCase{"unknown", [] { UARTprintf("%q"); }, "ERROR"},
        FormatCase{"minus_is_unknown", [] { UARTprintf("%-5d|%d", 9); }, "ERROR5d|9"},
        FormatCase{"text_around", [] { UARTprintf("a%db\n", 1); }, "a1b\r\n"},
        // A field wider than the 16-character buffer is written whole.
        FormatCase{"wide_field", [] { UARTprintf("%19d", 12345); }, std::string(14, ' ') + "12345"},
        FormatCase{"wide_negative_zero_fill", [] { UARTprintf("%025d", static_cast<std::int32_t>(0x80000000u)); },
                   "-" + std::string(14, '0') + "2147483648"},
        FormatCase{"wide_hex", [] { UARTprintf("%022x", 0xDEADBEEFu); }, std::string(14, '0') + "deadbeef"},
        // A format that ends inside a conversion stops there.
        FormatCase{"ends_after_percent", [] { UARTprintf("ab%"); }, "ab"},
        FormatCase{"ends_after_width", [] { UARTprintf("ab%12"); }, "ab"},
        FormatCase{"ends_after_zero_fill", [] { UARTprintf("%0"); }, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The printer's va_list entry, as a locked wrapper would call it.
void wrapped(const char *f, ...) {
  // The list belongs to this function: it is started after the last named parameter and must be
  // ended here, once the printer has returned.
  va_list ap;
  va_start(ap, f);
  UARTvprintf(f, ap);
  va_end(ap);
}

// Three conversions of different kinds show that the list moves on correctly from one argument to
// the next; `%3u` of 7 gives two spaces and the digit.
TEST_F(Console, VprintfTakesItsArgumentsFromTheList) {
  EXPECT_EQ(sent(m, [] { wrapped("%s=%3u,%c", "n", 7u, static_cast<unsigned>('!')); }), "n=  7,!");
}

// Output before UARTStdioConfig must touch no address but a UART's. The
// console's selection is process state, so this runs in a fresh process.
TEST(ConsoleUnconfigured, OutputTouchesNothing) {
  // This style runs the test binary anew for the child instead of only forking, so a UART selected
  // by an earlier test in this process is not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 only if no bus access was recorded, `UARTwrite`
  // still counted all 3 bytes and the machine logged no diagnostics. `_Exit` ends it at once,
  // without running destructors or exit handlers.
  EXPECT_EXIT(
      {
        sim::Kx5810 mcu;
        kxtest::with_rom(mcu);
        kxtest::BusTrace trace(mcu.machine());
        UARTprintf("hello %d %s\n", 5, "x");
        const int n = UARTwrite("abc", 3);
        std::_Exit(trace.accesses().empty() && n == 3 && mcu.machine().diagnostics().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
