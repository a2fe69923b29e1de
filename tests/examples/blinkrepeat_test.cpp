// blinkrepeat: banner, then all four LEDs on and off every 500 ms with a
// console line per change.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr const char *kLeds[] = {"PN1", "PN0", "PF4", "PF0"};
constexpr const char *kBanner = "Periodic FreeRTOS software timer example.\r\nBlink rate of the LEDs: 1 Hz.\r\n";
constexpr std::uint64_t kMs = 1'000'000;

TEST(Blinkrepeat, BannerFirstThenLinesAlternatingFromOn) {
  const auto run = run_image("blinkrepeat", {"--for", "3100ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string expected =
      std::string(kBanner) + "LEDs: On\r\nLEDs: Off\r\nLEDs: On\r\nLEDs: Off\r\nLEDs: On\r\nLEDs: Off\r\n";
  EXPECT_EQ(run.console(), expected);
  EXPECT_TRUE(run.of("halt").empty());
}

TEST(Blinkrepeat, AllFourLedsChangeTogetherEvery500ms) {
  const auto run = run_image("blinkrepeat", {"--for", "2600ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The scheduler starts once the banner is mostly out: the first expiry is
  // 500 ms after that, within the time the banner takes to send.
  const auto first = run.pin("PN1");
  ASSERT_GE(first.size(), 2u);
  // PinoutSet drives the LEDs low first; the blinking starts after that.
  std::vector<kxtest::TraceEvent> changes;
  for (const auto &e : first)
    if (e.t > 100 * kMs) changes.push_back(e);
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_GE(changes[0].t, 500 * kMs);
  EXPECT_LE(changes[0].t, 510 * kMs);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].level, i % 2 == 0 ? 1 : 0) << "change " << i;
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(changes[i].t - changes[i - 1].t), 500.0 * kMs, kxtest::cycle_spread())
          << "change " << i;
    }
    for (const char *led : kLeds) {
      // Every LED follows within the callback, long before the next tick.
      EXPECT_EQ(run.level_at(led, changes[i].t + 100'000), changes[i].level) << led << " at change " << i;
    }
  }
  for (const char *led : kLeds) EXPECT_EQ(run.level_at(led, 400 * kMs), 0) << led << " dark before 500 ms";
}

}  // namespace

namespace {

TEST(Blinkrepeat, TimerCreationFailingLeavesTheBannerAndNoScheduler) {
  // The same image with a kernel heap too small for the timer service.
  const auto run = kxtest::run_image("blinkrepeat_tinyheap", {"--for", "2s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console(), kBanner);
  const auto halts = run.of("halt");
  ASSERT_EQ(halts.size(), 1u);
  EXPECT_EQ(halts[0].where, "main");
  for (const char *led : kLeds) EXPECT_EQ(run.level_at(led, 1900 * kMs), 0) << led;
}

}  // namespace
