// lampstagger: four timers in phase count in base 2 on the LEDs, one step
// every 500 ms, LED bit 0 the most significant digit.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

// LED bits 0 to 3 of the main board.
constexpr const char *kLeds[] = {"PN1", "PN0", "PF4", "PF0"};
constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kUs = 1'000;

// The count the LEDs show at time t: LED bit 3 is the lowest digit.
int count_at(const kxtest::ImageRun &run, std::uint64_t t) {
  int count = 0;
  for (int bit = 0; bit < 4; ++bit) {
    const int level = run.level_at(kLeds[bit], t);
    if (level < 0) return -1;
    count |= level << (3 - bit);
  }
  return count;
}

// Start of the scheduler's first tick period: the first edge of LED bit 3
// comes 500 ms after it.
std::uint64_t start_of(const kxtest::ImageRun &run) {
  for (const auto &e : run.pin("PF0"))
    if (e.level == 1) return e.t - 500 * kMs;
  return 0;
}

TEST(Lampstagger, CountsFrom0To15AndWrapsEvery8s) {
  const auto run = run_image("lampstagger", {"--for", "16400ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(run.console().empty());
  EXPECT_TRUE(run.of("halt").empty());
  const std::uint64_t t0 = start_of(run);
  ASSERT_GT(t0, 0u);
  EXPECT_LT(t0, 1 * kMs + kxtest::startup_allowance());  // set-up takes well under a millisecond
  // Midway through each 500 ms step, k = 0 .. 32.
  for (int k = 0; k <= 32; ++k) EXPECT_EQ(count_at(run, t0 + k * 500 * kMs + 250 * kMs), k % 16) << "step " << k;
  EXPECT_EQ(count_at(run, t0 + 7500 * kMs + 1 * kMs), 15);  // all four lit
  EXPECT_EQ(count_at(run, t0 + 8000 * kMs + 1 * kMs), 0);   // all dark again
}

struct Led {
  int bit;
  std::uint64_t period_ms;
};

class LampstaggerLed : public ::testing::TestWithParam<Led> {};

TEST_P(LampstaggerLed, ChangesOnlyAtMultiplesOfItsPeriod) {
  const auto run = run_image("lampstagger", {"--for", "16400ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::uint64_t t0 = start_of(run);
  ASSERT_GT(t0, 0u);
  const auto [bit, period_ms] = GetParam();
  std::vector<kxtest::TraceEvent> edges;
  for (const auto &e : run.pin(kLeds[bit]))
    if (e.t > t0) edges.push_back(e);
  ASSERT_EQ(edges.size(), 16'400 / period_ms) << kLeds[bit];
  for (std::size_t n = 0; n < edges.size(); ++n) {
    // Expiry n + 1 at its tick; the callbacks due at one tick take a few
    // microseconds between them. On the arm core the path from the tick to
    // a callback is not the same length every time (the tick is taken where
    // the idle loop's pass ends, the timer list is walked to a different
    // depth), so an edge may come a few cycles earlier after its tick than
    // the first one, from which t0 is taken.
    const std::uint64_t due = t0 + (n + 1) * period_ms * kMs;
    EXPECT_GE(edges[n].t + kxtest::cycle_spread(), due) << kLeds[bit] << " edge " << n;
    EXPECT_LT(edges[n].t, due + 20 * kUs) << kLeds[bit] << " edge " << n;
    EXPECT_EQ(edges[n].level, n % 2 == 0 ? 1 : 0) << kLeds[bit] << " edge " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Timers, LampstaggerLed,
                         ::testing::Values(Led{3, 500}, Led{2, 1000}, Led{1, 2000}, Led{0, 4000}),
                         [](const auto &info) { return "LedBit" + std::to_string(info.param.bit); });

TEST(Lampstagger, FourthStartFailingLeavesTheSchedulerStoppedAndTheLedsDark) {
  // A timer command queue of three entries: timers 1 to 3 start, 4 does not.
  const auto run = run_image("lampstagger_queue3", {"--for", "3s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto halts = run.of("halt");
  ASSERT_EQ(halts.size(), 1u);
  EXPECT_EQ(halts[0].where, "main");
  EXPECT_LT(halts[0].t, 1 * kMs + kxtest::startup_allowance());
  for (const char *led : kLeds) {
    EXPECT_EQ(run.level_at(led, 2900 * kMs), 0) << led;
    EXPECT_EQ(run.pin(led).size(), 1u) << led << " driven only by the pin set-up";
  }
}

}  // namespace
