// Signals on the analog inputs, judged against codes computed here from the
// signal's formula at the conversion instants the waveform records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "tests/sim/runner/vcd.h"
#include "tests/support/adc_code.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::adc_code;
using kxtest::run_image;

struct Sampled {
  kxtest::ImageRun run;
  std::vector<std::uint64_t> instants;  // ns of each conversion of the input
  std::vector<double> volts;            // what the waveform says it sampled
};

// Runs an image with a waveform and reads back one input's samples.
Sampled run_sampled(const std::string &image, std::vector<std::string> args, unsigned input) {
  const std::string vcd = ::testing::TempDir() + "/signals-" + image + "-" + std::to_string(getpid()) + ".vcd";
  args.insert(args.end(), {"--vcd", vcd});
  Sampled s{run_image(image, args), {}, {}};
  const auto wave = runnertest::read_vcd(kxtest::detail::slurp(vcd));
  std::filesystem::remove(vcd);
  EXPECT_TRUE(wave.valid()) << wave.problem;
  const auto it = wave.changes.find("AIN" + std::to_string(input));
  if (it == wave.changes.end()) return s;
  for (const auto &c : it->second) {
    if (c.t == 0) continue;  // the value declared before the first conversion
    s.instants.push_back(c.t);
    s.volts.push_back(std::stod(c.value));
  }
  return s;
}

// The numbers printed after "ADC Result:".
std::vector<unsigned> averages(const kxtest::ImageRun &run) {
  std::vector<unsigned> out;
  const std::string text = run.console();
  for (auto i = text.find("ADC Result:"); i != std::string::npos; i = text.find("ADC Result:", i + 1))
    out.push_back(static_cast<unsigned>(std::stoul(text.substr(i + 11, 5))));
  return out;
}

double seconds(std::uint64_t ns) { return static_cast<double>(ns) / 1e9; }

struct Periodic {
  const char *name;
  std::string description;
  double (*volts)(double t);  // the signal, from its definition
};

const Periodic kPeriodic[] = {
    // 62.5 Hz: exactly 256 samples a period at 16 kHz.
    {"Sine", "sine:1.65,1.0,62.5", [](double t) { return 1.65 + 1.0 * std::sin(2 * std::numbers::pi * 62.5 * t); }},
    {"SineOfAnotherFrequency", "sine:1.2,0.9,11,30",
     [](double t) { return 1.2 + 0.9 * std::sin(2 * std::numbers::pi * 11 * t + std::numbers::pi / 6); }},
    {"Triangle", "triangle:0.2,3.0,40",
     [](double t) {
       const double f = std::fmod(t * 40, 1.0);
       return f < 0.5 ? 0.2 + 2.8 * 2 * f : 3.0 - 2.8 * (2 * f - 1);
     }},
};

class PacedsampleFollows : public ::testing::TestWithParam<Periodic> {};

// (A square wave's repeated values leave gaps in the waveform: below.)
// Each printed average is the rounded mean of the codes of its 256
// conversions, the codes taken from the signal at their instants.
TEST_P(PacedsampleFollows, EveryAverageIsTheMeanOfTheCodesAtItsInstants) {
  const Periodic &p = GetParam();
  const auto s = run_sampled("pacedsample", {"--for", "200ms", "--ain", "0=" + p.description}, 0);
  ASSERT_EQ(s.run.status, 0) << s.run.errors;
  const auto printed = averages(s.run);
  ASSERT_GE(printed.size(), 10u);
  ASSERT_GE(s.instants.size(), printed.size() * 256);
  // Conversions 62.5 us apart, as the timer paces them.
  for (std::size_t i = 1; i < s.instants.size(); ++i) ASSERT_EQ(s.instants[i] - s.instants[i - 1], 62'500u) << i;
  for (std::size_t k = 0; k < printed.size(); ++k) {
    unsigned sum = 0;
    for (std::size_t i = 256 * k; i < 256 * (k + 1); ++i) {
      const double v = p.volts(seconds(s.instants[i]));
      EXPECT_NEAR(s.volts[i], v, 1e-9) << i;
      sum += adc_code(v);
    }
    EXPECT_EQ(printed[k], (sum + 128) >> 8) << "average " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, PacedsampleFollows, ::testing::ValuesIn(kPeriodic),
                         [](const auto &info) { return info.param.name; });

TEST(Pacedsample, ASquareWaveAveragesAsItsDutySays) {
  // High (4095) a quarter of each 16 ms, low (0) the rest: 64 of 256 samples.
  const auto run = run_image("pacedsample", {"--for", "100ms", "--ain", "0=square:0,3.3,62.5,0.25"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto printed = averages(run);
  ASSERT_GE(printed.size(), 5u);
  for (unsigned a : printed) EXPECT_EQ(a, (64 * 4095 + 128) >> 8);
}

// "ramp:0,3.3,1s": each printed value is the code of the ramp's voltage at
// its own conversion instant, truncated to hundredths of a volt.
TEST(Voltscan, ARampIsPrintedAsTheCodeAtEachConversionInstant) {
  const auto s = run_sampled("voltscan", {"--for", "200ms", "--ain", "2=ramp:0,3.3,1s"}, 2);
  ASSERT_EQ(s.run.status, 0) << s.run.errors;
  const std::string text = s.run.console();
  std::vector<std::string> shown;
  for (auto i = text.find("AIN2 = "); i != std::string::npos; i = text.find("AIN2 = ", i + 1))
    shown.push_back(text.substr(i + 7, 4));
  ASSERT_GE(shown.size(), 15u);
  ASSERT_GE(s.instants.size(), shown.size());
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const unsigned code = adc_code(3.3 * seconds(s.instants[k]));
    const unsigned hundredths = code * 330 / 4096;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%u.%02u", hundredths / 100, hundredths % 100);
    EXPECT_EQ(shown[k], expected) << "conversion " << k << " at " << s.instants[k] << " ns";
  }
}

TEST(AnalogNoise, TheSameSeedGivesTheSameTraceAndAnotherSeedAnother) {
  auto trace_of = [](const std::string &description) {
    const auto run = run_image("voltscan", {"--for", "100ms", "--ain", "1=" + description});
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.trace;
  };
  const std::string a = trace_of("noise:1.65,0.3,11");
  EXPECT_EQ(a, trace_of("noise:1.65,0.3,11"));
  EXPECT_NE(a, trace_of("noise:1.65,0.3,12"));
}

TEST(AnalogSignal, ClippingIsReportedOnceAndTheTraceNamesTheSignal) {
  // Half of each period lies outside the pin's range.
  const std::string description = "sine:1.65,3,20";
  const auto run = run_image("voltscan", {"--for", "300ms", "--ain", "3=" + description});
  EXPECT_EQ(run.status, 4) << "a diagnostic was reported";
  const auto diags = run.of("diag");
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_NE(diags[0].text.find("AIN3"), std::string::npos) << diags[0].text;
  EXPECT_NE(diags[0].text.find("clips"), std::string::npos) << diags[0].text;
  // The signal once, as given, at the start.
  const auto ain = run.of("ain");
  ASSERT_EQ(ain.size(), 1u);
  EXPECT_EQ(ain[0].t, 0u);
  EXPECT_NE(run.trace.find("{\"t\":0,\"ev\":\"ain\",\"input\":3,\"signal\":\"" + description + "\"}"),
            std::string::npos);
  // Clipped conversions read as the ends of the range.
  const std::string text = run.console();
  EXPECT_NE(text.find("AIN3 = 3.29"), std::string::npos);
  EXPECT_NE(text.find("AIN3 = 0.00"), std::string::npos);
}

}  // namespace
