// Randomised formats through UARTvprintf under the sanitizers: truncated
// conversions, width digits at the end, fields wider than the field buffer,
// with random arguments. Every format and string sits in a heap block of
// exactly its size, so a read past a terminator is an out-of-bounds access.
// Each output is compared with a plain re-statement of the format rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driverlib/uart.h"
#include "regs/uart.h"
#include "tests/support/bus_trace.h"
#include "tests/support/fixture.h"
#include "utils/uartstdio.h"

namespace {

constexpr int kFormats = 20000;
constexpr int kArgPairs = 4;  // arguments alternate: number, string, number, ...

std::unique_ptr<char[]> exact_copy(const std::string &s) {
  auto p = std::make_unique<char[]>(s.size() + 1);
  s.copy(p.get(), s.size());
  p[s.size()] = '\0';
  return p;
}

void put(std::string &out, char c) {
  if (c == '\n') out += '\r';
  out += c;
}

// The console's output for a format whose argument-taking conversions
// alternate number and string, as the generator makes them.
std::string expected(const std::string &fmt, const std::uint32_t *nums, const std::string *strs) {
  std::string out;
  int arg = 0;
  for (std::size_t i = 0; i < fmt.size();) {
    if (fmt[i] != '%') {
      put(out, fmt[i++]);
      continue;
    }
    ++i;
    std::uint32_t width = 0;
    char fill = ' ';
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      if (fmt[i] == '0' && width == 0) fill = '0';
      width = width * 10 + static_cast<std::uint32_t>(fmt[i] - '0');
      ++i;
    }
    if (i == fmt.size()) break;
    const char conv = fmt[i++];
    std::uint32_t value = 0, base = 10;
    bool neg = false;
    switch (conv) {
      case 'c': {
        const char c = static_cast<char>(nums[arg++ / 2] & 0xFF);
        if (c) put(out, c);
        continue;
      }
      case 's': {
        const std::string &s = strs[arg++ / 2];
        for (char c : s) put(out, c);
        if (width > s.size()) out.append(width - s.size(), ' ');
        continue;
      }
      case '%': out += '%'; continue;
      case 'd':
      case 'i':
        value = nums[arg++ / 2];
        if (static_cast<std::int32_t>(value) < 0) {
          value = 0u - value;
          neg = true;
        }
        break;
      case 'u': value = nums[arg++ / 2]; break;
      case 'x':
      case 'X':
      case 'p':
        value = nums[arg++ / 2];
        base = 16;
        break;
      default: out += "ERROR"; continue;
    }
    std::string digits;
    do {
      digits.insert(digits.begin(), "0123456789abcdef"[value % base]);
      value /= base;
    } while (value);
    // Width counted down by the digits after the first and by the sign.
    const std::uint32_t count = width - static_cast<std::uint32_t>(digits.size() - 1) - (neg ? 1 : 0);
    const std::uint32_t pad = (count > 1 && count < 16) ? count - 1 : 0;
    if (neg && fill == '0') out += '-';
    out.append(pad, fill);
    if (neg && fill != '0') out += '-';
    out += digits;
  }
  return out;
}

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::uint32_t pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }

  std::string text(std::uint32_t max) {
    static const std::string kChars = "abcXYZ 019-.:\n\r\t";
    std::string s;
    for (std::uint32_t n = pick(max + 1); n; --n) s += kChars[pick(static_cast<std::uint32_t>(kChars.size()))];
    return s;
  }

  std::string width(std::uint32_t max_digits) {
    std::string w;
    if (pick(3) == 0) w += '0';
    for (std::uint32_t n = pick(max_digits + 1); n; --n) w += static_cast<char>('0' + pick(10));
    return w;
  }

  std::uint32_t number() {
    switch (pick(4)) {
      case 0: return pick(10);
      case 1: return 0x80000000u + pick(3) - 1;
      case 2: return 0xFFFFFFFFu - pick(3);
      default: return static_cast<std::uint32_t>(rng_());
    }
  }

  // A format of text and conversions; conversions that take an argument
  // take number and string arguments in turn.
  std::string format() {
    static const char kNumeric[] = "cdiuxXp";
    static const char kOther[] = "%q-!Z ";
    std::string f;
    int arg = 0;
    for (std::uint32_t parts = pick(8); parts; --parts) {
      f += text(6);
      if (arg < 2 * kArgPairs && pick(4) != 0) {
        if (arg % 2 == 0) {
          f += '%' + width(pick(4) == 0 ? 11 : 2) + kNumeric[pick(sizeof kNumeric - 1)];
        } else {
          f += '%' + width(1) + 's';  // string widths stay small: each pad space is a write
        }
        ++arg;
      } else {
        f += '%' + width(2) + kOther[pick(sizeof kOther - 1)];
      }
    }
    switch (pick(4)) {
      case 0: f += '%'; break;
      case 1: f += '%' + width(11); break;
      default: break;
    }
    return f;
  }

 private:
  std::mt19937 rng_;
};

TEST(ConsoleFuzz, RandomFormatsStayInBoundsAndPrintAsTheRulesSay) {
  kxtest::Mcu b;
  b.enable(SYSCTL_PERIPH_UART0);
  UARTClockSourceSet(UART0_BASE, 5);
  // A fast line and a slow processor keep the run short: few polls per character.
  UARTStdioConfig(0, 1000000, 16000000);
  b.mcu.sysctl().force_system_clock(1000000);

  Generator gen(20240601);
  kxtest::BusTrace trace(b.m);
  for (int n = 0; n < kFormats; ++n) {
    const std::string fmt = gen.format();
    std::uint32_t nums[kArgPairs];
    std::string strs[kArgPairs];
    std::unique_ptr<char[]> str_blocks[kArgPairs];
    for (int i = 0; i < kArgPairs; ++i) {
      nums[i] = gen.number();
      strs[i] = gen.text(20);
      str_blocks[i] = exact_copy(strs[i]);
    }
    const auto fmt_block = exact_copy(fmt);
    trace.clear();
    UARTprintf(fmt_block.get(), nums[0], str_blocks[0].get(), nums[1], str_blocks[1].get(), nums[2],
               str_blocks[2].get(), nums[3], str_blocks[3].get());
    std::string out;
    for (const auto &a : trace.writes())
      if (a.addr == UART0_BASE + UART_O_DR) out.push_back(static_cast<char>(a.value));
    ASSERT_EQ(out, expected(fmt, nums, strs)) << "format #" << n << ": \"" << fmt << "\"";
  }
  EXPECT_TRUE(b.m.diagnostics().empty()) << b.m.diagnostics().front();
}

}  // namespace
