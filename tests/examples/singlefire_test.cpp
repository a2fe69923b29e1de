// singlefire: one time-out of timer 0, 500 ms after it is started, and one
// console line with the tick count the task woke at.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr std::uint64_t kMs = 1'000'000;
constexpr const char *kPrefix = "\r\nOne shot timer interrupt received at ";
// 60000001 cycles of the 120 MHz clock, rounded up to the nanosecond.
constexpr std::uint64_t kExpiryNs = 500'000'009;

// Time the console's TX pin first went high: UART0 has just been set up,
// the timer is started a few microseconds later.
std::uint64_t console_ready(const kxtest::ImageRun &run) {
  for (const auto &e : run.pin("PA1"))
    if (e.level == 1) return e.t;
  return 0;
}

TEST(Singlefire, OneLineWithTheTickOfTheExpiryNothingElse) {
  const auto run = run_image("singlefire", {"--for", "3s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string console = run.console();
  ASSERT_EQ(console.rfind(kPrefix, 0), 0u) << console;
  const std::string rest = console.substr(std::string(kPrefix).size());
  // A number, a full stop, and no line break after it: printed once.
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), '.') << rest;
  const std::string number = rest.substr(0, rest.size() - 1);
  ASSERT_FALSE(number.empty());
  ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << rest;
  // The tick starts when the scheduler does, just after the timer: the 500 ms
  // expiry falls a few microseconds short of tick 500.
  EXPECT_EQ(std::stoul(number), 499u);
  EXPECT_TRUE(run.of("halt").empty());
}

TEST(Singlefire, SilentUntilTheExpiry500msAfterTheTimerStart) {
  const auto run = run_image("singlefire", {"--for", "700ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::uint64_t ready = console_ready(run);
  ASSERT_GT(ready, 0u);
  // The first start bit on PA1 after it went idle-high.
  std::uint64_t start_bit = 0;
  for (const auto &e : run.pin("PA1"))
    if (e.t > ready && e.level == 0) {
      start_bit = e.t;
      break;
    }
  ASSERT_GT(start_bit, 0u) << "nothing sent";
  // The timer starts after the console is set up and before the scheduler;
  // the handler and the task take a few microseconds more.
  EXPECT_GE(start_bit, ready + kExpiryNs);
  EXPECT_LE(start_bit, ready + kExpiryNs + 50'000);
  EXPECT_EQ(run.time_of_text(kPrefix), static_cast<std::int64_t>(run.of("uart").front().t));
}

TEST(Singlefire, NoBoardPinsOnlyTheConsoleMoves) {
  const auto run = run_image("singlefire", {"--for", "1s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // No board pin-out: the LEDs are never driven.
  for (const auto &e : run.of("pin")) EXPECT_EQ(e.pin, "PA1") << "at " << e.t << " ns";
  EXPECT_FALSE(run.of("uart").empty());
  EXPECT_GT(run.of("uart").front().t, 500 * kMs);
}

}  // namespace
