// The runner: its options, its refusals, its trace.
#include <gtest/gtest.h>

#include "sim/runner/options.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

// A halt is recorded as an event and does not cut the run short: the trace still closes with an
// end event at the full 2 ms, written as 2'000'000 ns.
TEST(Runner, FrameImageTakesItsInterruptAndStopsWhereItSays) {
  const auto run = run_image("frame", {"--for", "2ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto halts = run.of("halt");
  // This must be an ASSERT, since the next line indexes the first halt.
  ASSERT_EQ(halts.size(), 1u);
  EXPECT_EQ(halts[0].where, "frame: interrupt taken once");
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.back().ev, "end");
  EXPECT_EQ(run.events.back().t, 2'000'000u);
}

TEST(Runner, DurationsParseInTheirUnits) {
  using sim::runner::parse_duration;
  EXPECT_EQ(parse_duration("500ms"), sim::from_ms(500));
  EXPECT_EQ(parse_duration("2s"), sim::from_ms(2000));
  EXPECT_EQ(parse_duration("1500us"), sim::from_us(1500));
  EXPECT_EQ(parse_duration("1.5s"), sim::from_ms(1500));
  EXPECT_EQ(parse_duration("250ns"), sim::from_ns(250));
  // The list holds a missing number, a missing or unknown unit, signs, and forms such as
  // exponents, hex, inf and nan that the C library's number parsing would accept.
  for (const char *bad : {"", "ms", "5", "5m", "-1s", "+1s", "1e3ms", "0x10ms", "infs", "nans", "1.2.3s", "s5"})
    EXPECT_FALSE(parse_duration(bad).has_value()) << bad;
}

// The name becomes the suffix of the generated test's name, so it must be unique and made of
// characters that GoogleTest allows there.
struct BadInput {
  const char *name;
  std::vector<std::string> args;
  std::string names;  // what the one line must mention
};

class RunnerRefuses : public ::testing::TestWithParam<BadInput> {};

// An empty event list shows that the refusal came before the image ran, and counting newlines
// holds the message to exactly one line.
TEST_P(RunnerRefuses, WithOneLineAndStatusTwoBeforeRunning) {
  const auto run = run_image("frame", GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.events.empty()) << "nothing may run";
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_NE(run.errors.find(GetParam().names), std::string::npos) << run.errors;
}

// Each case pairs the arguments with a fragment that points at the culprit: 3.4 lies just above
// the 3.3 V limit, and SW3 is an unknown button. The two unwritable paths are refused like bad
// syntax, so output files have to be opened before the run begins.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerRefuses,
    ::testing::Values(BadInput{"UnknownOption", {"--bogus"}, "--bogus"}, BadInput{"MalformedDuration", {"--for", "soon"}, "soon"},
                      BadInput{"MissingValue", {"--for"}, "--for"}, BadInput{"UnknownButton", {"--press", "SW3@1s"}, "SW3"},
                      BadInput{"PressWithoutTime", {"--press", "SW1"}, "BUTTON@TIME"}, BadInput{"MalformedPressTime", {"--press", "SW1@later"}, "later"},
                      BadInput{"MalformedHold", {"--press", "SW1@1s:long"}, "long"}, BadInput{"VoltageAbove3V3", {"--ain", "0=3.4"}, "3.4"},
                      BadInput{"NegativeVoltage", {"--ain", "0=-1"}, "-1"}, BadInput{"NoSuchInput", {"--ain", "4=1.0"}, "4=1.0"},
                      BadInput{"UnwritableConsole", {"--console", "/nonexistent/dir/out"}, "/nonexistent/dir/out"},
                      BadInput{"UnwritableVcd", {"--vcd", "/nonexistent/dir/w.vcd"}, "/nonexistent/dir/w.vcd"}),
    [](const auto &info) { return info.param.name; });

}  // namespace
