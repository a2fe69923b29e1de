// voltscan: the four analog inputs printed in volts, one group of four lines
// every 10 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/adc_code.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::adc_code;
using kxtest::run_image;

constexpr std::uint64_t kMs = 1'000'000;

// The voltage of a result truncated to hundredths.
std::string volts_text(unsigned code) {
  const unsigned hundredths = code * 330 / 4096;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", hundredths / 100, hundredths % 100);
  return text;
}

struct Case {
  const char *volts;  // nullptr: the input is left unset (0 V)
  const char *text;   // what the console shows
};

// Truncation (not rounding) at the hundredths, the leading zero below ten
// hundredths, the carries to a whole volt, and both ends of the range.
const Case kCases[] = {
    {nullptr, "0.00"},  {"0.0100", "0.00"}, {"0.0106", "0.01"}, {"0.0502", "0.04"},
    {"0.1002", "0.09"}, {"0.1010", "0.10"}, {"1.0000", "0.99"}, {"1.0010", "1.00"},
    {"1.0510", "1.05"}, {"1.6504", "1.65"}, {"3.2985", "3.29"}, {"3.3", "3.29"},
};

std::vector<std::uint64_t> group_starts(const kxtest::ImageRun &run) {
  std::vector<std::uint64_t> times;
  std::string s;
  std::vector<std::uint64_t> at;
  for (const auto &e : run.of("uart")) {
    s += static_cast<char>(e.byte);
    at.push_back(e.t);
  }
  for (auto i = s.find("AIN0 = "); i != std::string::npos; i = s.find("AIN0 = ", i + 1)) times.push_back(at[i]);
  return times;
}

TEST(Voltscan, EachInputPrintedInVoltsTruncatedToHundredths) {
  static_assert(std::size(kCases) % 4 == 0);
  for (std::size_t first = 0; first < std::size(kCases); first += 4) {
    std::vector<std::string> args = {"--for", "40ms"};
    std::string group;
    for (unsigned n = 0; n < 4; ++n) {
      const Case &c = kCases[first + n];
      if (c.volts) args.insert(args.end(), {"--ain", std::to_string(n) + "=" + c.volts});
      const unsigned code = c.volts ? adc_code(std::stod(c.volts)) : 0;
      ASSERT_EQ(volts_text(code), c.text) << "case " << first + n;  // the table agrees with the board
      group += "AIN" + std::to_string(n) + " = " + c.text + "V\r\n";
    }
    const auto run = run_image("voltscan", args);
    ASSERT_EQ(run.status, 0) << run.errors;
    // Groups start 10 ms apart and take about 5 ms to send: three whole ones.
    EXPECT_EQ(run.console(), group + group + group) << "cases from " << first;
    EXPECT_TRUE(run.of("diag").empty());
    EXPECT_TRUE(run.of("halt").empty());
  }
}

TEST(Voltscan, OnlyTheInputsSetChangeTheirLine) {
  const auto run = run_image("voltscan", {"--for", "20ms", "--ain", "2=2.5"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console(),
            "AIN0 = 0.00V\r\nAIN1 = 0.00V\r\nAIN2 = " + volts_text(adc_code(2.5)) + "V\r\nAIN3 = 0.00V\r\n");
  EXPECT_EQ(volts_text(adc_code(2.5)), "2.49");
}

TEST(Voltscan, AGroupEvery10msFromAbout10msAfterStart) {
  // The 20th group ends about 205 ms after reset on the host core, 2.3 ms
  // later on the exact image; the 21st starts after 210 ms on both.
  const auto run = run_image("voltscan", {"--for", "209ms", "--ain", "0=3.3", "--ain", "3=1.2"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The board pins are set just before the scheduler starts.
  const auto leds = run.pin("PN1");
  ASSERT_FALSE(leds.empty());
  const std::uint64_t pins_set = leds.front().t;
  const auto starts = group_starts(run);
  ASSERT_EQ(starts.size(), 20u);
  EXPECT_EQ(run.of("uart").front().t, starts.front());  // nothing before the first group
  EXPECT_GE(starts.front(), pins_set + 10 * kMs);
  EXPECT_LE(starts.front(), pins_set + 10 * kMs + kMs / 2);
  // The producer's delay ends on a tick: every group starts the same time
  // after its tick.
  for (std::size_t i = 1; i < starts.size(); ++i)
    EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]), 10.0 * kMs, kxtest::cycle_spread()) << "group " << i;
  // Every group is whole and in step order.
  const std::string group =
      "AIN0 = 3.29V\r\nAIN1 = 0.00V\r\nAIN2 = 0.00V\r\nAIN3 = " + volts_text(adc_code(1.2)) + "V\r\n";
  std::string all;
  for (int i = 0; i < 20; ++i) all += group;
  EXPECT_EQ(run.console(), all);
}

}  // namespace
