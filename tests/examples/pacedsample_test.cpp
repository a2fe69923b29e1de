// pacedsample: analog input 0 sampled at 16 kHz; the rounded average of each
// 256 samples reported every 16 ms.
#include <gtest/gtest.h>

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

std::string report(const char *average) { return std::string("ADC Result: ") + average + "\rSamples Taken: 256\r"; }

std::vector<std::uint64_t> report_times(const kxtest::ImageRun &run) {
  std::string s;
  std::vector<std::uint64_t> at, times;
  for (const auto &e : run.of("uart")) {
    s += static_cast<char>(e.byte);
    at.push_back(e.t);
  }
  for (auto i = s.find("ADC Result"); i != std::string::npos; i = s.find("ADC Result", i + 1)) times.push_back(at[i]);
  return times;
}

struct Case {
  std::vector<std::string> ain;  // --ain values; empty: every input at 0 V
  double volts0;                 // analog input 0
  const char *average;           // the first field as printed, 4 columns
};

const Case kCases[] = {
    {{}, 0.0, "   0"},
    {{"0=0.0100"}, 0.0100, "  12"},
    {{"0=0.5"}, 0.5, " 620"},
    {{"0=1.6504"}, 1.6504, "2048"},
    {{"0=3.2985"}, 3.2985, "4094"},
    {{"0=3.3"}, 3.3, "4095"},
    // Only input 0 is sampled.
    {{"1=3.3", "2=2.0", "3=1.0"}, 0.0, "   0"},
    {{"0=1.0", "1=3.3"}, 1.0, "1241"},
};

TEST(Pacedsample, AConstantInputReportsItsValueAndTheCount256) {
  for (const Case &c : kCases) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "%4u", adc_code(c.volts0));
    ASSERT_STREQ(expected, c.average);  // the table agrees with the board
    std::vector<std::string> args = {"--for", "60ms"};
    for (const auto &a : c.ain) args.insert(args.end(), {"--ain", a});
    const auto run = run_image("pacedsample", args);
    ASSERT_EQ(run.status, 0) << run.errors;
    // Reports 16 ms apart, each about 3 ms long: three whole ones, with
    // carriage returns only.
    EXPECT_EQ(run.console(), report(c.average) + report(c.average) + report(c.average)) << c.average;
    EXPECT_TRUE(run.of("diag").empty()) << c.average;
    EXPECT_TRUE(run.of("halt").empty()) << c.average;
  }
}

TEST(Pacedsample, A256SampleReportEvery16msThatIs16kHz) {
  // The 63rd report ends about 1012 ms after reset on the host core, 2.3 ms
  // later on the exact image; the 64th starts after 1024 ms on both.
  const auto run = run_image("pacedsample", {"--for", "1016ms", "--ain", "0=2.0"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto leds = run.pin("PN1");
  ASSERT_FALSE(leds.empty());
  const std::uint64_t pins_set = leds.front().t;  // just before the timer starts
  const auto times = report_times(run);
  ASSERT_EQ(times.size(), 63u);  // 62.5 a second
  // The first buffer fills 256 samples after the timer starts.
  EXPECT_GE(times.front(), pins_set + 16 * kMs);
  EXPECT_LE(times.front(), pins_set + 16 * kMs + kMs / 2);
  for (std::size_t i = 1; i < times.size(); ++i) {
    // 256 samples of 7500 clocks at 120 MHz: 16 ms; one clock more per
    // sample would add 2133 ns.
    const auto gap = static_cast<std::int64_t>(times[i] - times[i - 1]);
    EXPECT_NEAR(gap, 16'000'000, 500) << "report " << i;
  }
  const double rate = 256.0 * (times.size() - 1) / (static_cast<double>(times.back() - times.front()) * 1e-9);
  EXPECT_NEAR(rate, 16000.0, 1.0);
  std::string all;
  for (std::size_t i = 0; i < times.size(); ++i) all += report("2482");
  EXPECT_EQ(run.console(), all);
  EXPECT_EQ(adc_code(2.0), 2482u);
}

}  // namespace
