// tickstrobe: LED bit 1 (PN0) inverted by every 200 ms time-out of timer 0.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr std::uint64_t kMs = 1'000'000;

TEST(Tickstrobe, BannerAndLedBit1LitAtStart) {
  const auto run = run_image("tickstrobe", {"--for", "150ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console(), "Periodic timer example.\r\nLED Blink Rate: 5 Hz.\r\n");
  EXPECT_EQ(run.level_at("PN0", 150 * kMs), 1);
  for (const char *dark : {"PN1", "PF4", "PF0"}) EXPECT_EQ(run.level_at(dark, 150 * kMs), 0) << dark;
}

TEST(Tickstrobe, TogglesEvery24000001SystemClocksFiveTimesASecond) {
  const auto run = run_image("tickstrobe", {"--for", "2050ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<kxtest::TraceEvent> toggles;
  for (const auto &e : run.pin("PN0"))
    if (e.t > 10 * kMs) toggles.push_back(e);
  ASSERT_EQ(toggles.size(), 10u);  // five changes a second
  EXPECT_EQ(toggles[0].level, 0);  // the first change darkens it
  for (std::size_t i = 1; i < toggles.size(); ++i) {
    EXPECT_NE(toggles[i].level, toggles[i - 1].level);
    // 24000001 cycles at 120 MHz: 200000008 ns; the handler path costs the
    // same each time, so the spacing is exact to the nanosecond's rounding.
    const std::int64_t gap = static_cast<std::int64_t>(toggles[i].t - toggles[i - 1].t);
    EXPECT_NEAR(gap, 200'000'008, 2 + static_cast<std::int64_t>(kxtest::cycle_spread())) << "toggle " << i;
  }
}

}  // namespace
