// presspost: a queue message each period flashes LED bit 1 (PN0) for half
// of it, LED bit 0 (PN1) lit otherwise; SW1 scales both by 0.9, SW2 by 1.1,
// with a 200 ms filter on the buttons.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr std::uint64_t kMs = 1'000'000;

std::vector<std::uint64_t> edges(const kxtest::ImageRun &run, const char *pin, int level) {
  std::vector<std::uint64_t> out;
  for (const auto &e : run.pin(pin))
    if (e.level == level) out.push_back(e.t);
  return out;
}

// Start of the scheduler's first tick period: the LED pins are set up just
// before it. The exact image reaches it later than the host build (its
// start-up code copies and zeroes RAM first), so the flash pattern is
// sampled from here, not from reset.
std::uint64_t start_of(const kxtest::ImageRun &run) {
  const auto pins = run.pin("PN0");
  return pins.empty() ? 0 : pins.front().t;
}

// Each flash of PN0 as (time lit, length lit).
std::vector<std::pair<std::uint64_t, std::uint64_t>> flashes_of(const kxtest::ImageRun &run) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  std::uint64_t lit = 0;
  bool on = false;
  for (const auto &e : run.pin("PN0")) {
    if (e.level == 1 && !on) lit = e.t;
    if (e.level == 0 && on) out.emplace_back(lit, e.t - lit);
    on = e.level == 1;
  }
  return out;
}

TEST(Presspost, DarkUntilTheFirstFlashOneSecondAfterStartThenBit0LitBetweenFlashes) {
  // Long enough for the last sample to fall inside the run on both cores.
  const auto run = run_image("presspost", {"--for", "2805ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(run.console().empty());
  const std::uint64_t t0 = start_of(run);
  ASSERT_GT(t0, 0u);
  EXPECT_LT(t0, 1 * kMs + kxtest::startup_allowance());
  EXPECT_EQ(run.level_at("PN0", t0 + 999 * kMs), 0);
  EXPECT_EQ(run.level_at("PN1", t0 + 999 * kMs), 0);
  const auto rises = edges(run, "PN0", 1);
  ASSERT_EQ(rises.size(), 2u);
  EXPECT_GE(rises[0], t0 + 1000 * kMs);  // not at once: after the first period
  EXPECT_LT(rises[0], t0 + 1001 * kMs);
  for (std::uint64_t ms : {1200, 1499, 2200}) {
    EXPECT_EQ(run.level_at("PN0", t0 + ms * kMs), 1) << ms;
    EXPECT_EQ(run.level_at("PN1", t0 + ms * kMs), 0) << ms;
  }
  for (std::uint64_t ms : {1502, 1999, 2502, 2799}) {
    EXPECT_EQ(run.level_at("PN0", t0 + ms * kMs), 0) << ms;
    EXPECT_EQ(run.level_at("PN1", t0 + ms * kMs), 1) << ms;
  }
  for (const char *led : {"PF4", "PF0"})
    for (const auto &e : run.pin(led)) EXPECT_EQ(e.level, 0) << led;
}

struct Pace {
  const char *name;
  std::vector<std::string> presses;
  std::uint64_t period_ms, flash_ms;
};

class PresspostPace : public ::testing::TestWithParam<Pace> {};

// The presses fall before the first flash at 1000 ms, so every flash and
// every period after it has the new pace.
TEST_P(PresspostPace, PeriodAndFlashScaleTogether) {
  std::vector<std::string> args{"--for", "6s"};
  for (const auto &p : GetParam().presses) args.insert(args.end(), {"--press", p});
  const auto run = run_image("presspost", args);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto flashes = flashes_of(run);
  const double period = GetParam().period_ms * 1e6, flash = GetParam().flash_ms * 1e6;
  ASSERT_GE(flashes.size(), 4u);
  EXPECT_NEAR(static_cast<double>(flashes[0].first - start_of(run)), 1000.0 * kMs, 1.0 * kMs);
  for (std::size_t i = 0; i < flashes.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(flashes[i].second), flash, 50'000.0) << "flash " << i;
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(flashes[i].first - flashes[i - 1].first), period, 50'000.0) << "period " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresspostPace,
    ::testing::Values(
        Pace{"NoPress", {}, 1000, 500}, Pace{"Sw1OnceFaster", {"SW1@300ms"}, 900, 450},
        Pace{"Sw2OnceSlower", {"SW2@300ms"}, 1100, 550}, Pace{"Sw1Twice", {"SW1@300ms", "SW1@600ms"}, 810, 405},
        Pace{"Sw2ThenSw1IsNotBackToOne", {"SW2@300ms", "SW1@600ms"}, 990, 495},
        // 450 ms is inside the window of 300 ms, 600 ms inside the
        // window restarted at 450 ms.
        Pace{"EdgesWithin200msIgnoredAndRestartTheWindow", {"SW1@300ms", "SW1@450ms", "SW1@600ms"}, 900, 450},
        // The window starts at tick 0: an edge before tick 200 is ignored.
        Pace{"EdgeInTheFirst200msIgnored", {"SW1@150ms"}, 1000, 500}),
    [](const auto &info) { return info.param.name; });

TEST(Presspost, BouncingButtonCountsOnce) {
  const auto run = run_image("presspost", {"--for", "4s", "--bounce", "--press", "SW1@300ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto f = flashes_of(run);
  ASSERT_GE(f.size(), 3u);
  EXPECT_NEAR(static_cast<double>(f[0].second), 450.0 * kMs, 50'000.0);
  EXPECT_NEAR(static_cast<double>(f[2].first - f[1].first), 900.0 * kMs, 50'000.0);
}

// A press during a flash changes neither that flash nor the period already
// being waited: the new factor is read at the next delay each task computes.
TEST(Presspost, NewSpeedTakesEffectAtTheNextDelay) {
  const auto run = run_image("presspost", {"--for", "6s", "--press", "SW1@1200ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto f = flashes_of(run);
  ASSERT_GE(f.size(), 3u);
  EXPECT_NEAR(static_cast<double>(f[0].second), 500.0 * kMs,
              50'000.0);  // flash under way
  EXPECT_NEAR(static_cast<double>(f[1].first - f[0].first), 1000.0 * kMs,
              50'000.0);  // period under way
  EXPECT_NEAR(static_cast<double>(f[1].second), 450.0 * kMs, 50'000.0);
  EXPECT_NEAR(static_cast<double>(f[2].first - f[1].first), 900.0 * kMs, 50'000.0);
}

// 0.9 to the 66th is below 0.001: the period truncates to 0 ticks and the
// sender posts without waiting; one press before, it is still 1 tick.
TEST(Presspost, After66PressesOfSw1ThePeriodIsZeroAndTheFlashesRunTogether) {
  std::vector<std::string> args{"--for", "13990ms"};
  for (int i = 0; i < 66; ++i) args.insert(args.end(), {"--press", "SW1@" + std::to_string(300 + 210 * i) + "ms"});
  const auto run = run_image("presspost", args);
  ASSERT_EQ(run.status, 0) << run.errors;
  std::size_t before = 0, after = 0;
  for (const auto &e : run.pin("PN0")) {
    if (e.level != 1) continue;
    if (e.t >= 13700 * kMs && e.t < 13750 * kMs) ++before;
    if (e.t >= 13960 * kMs) ++after;
  }
  EXPECT_EQ(before, 50u);  // one flash a tick after 65 presses
  EXPECT_GT(after, 1000u);
}

}  // namespace
