// delaycall: one message from the one-shot timer 500 ms after the scheduler
// starts, and nothing else, ever.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr const char *kMessage = "\r\nOne shot timer callback triggered after 500 milliseconds.";
constexpr std::uint64_t kMs = 1'000'000;
// One character on the line: ten bit times at 115200 baud from 16 MHz, whose
// divisor 8 + 44/64 makes a bit 16 * 8.6875 / 16 MHz = 8687.5 ns long.
constexpr std::uint64_t kCharNs = 86'875;

TEST(Delaycall, OneMessageWithoutTrailingLineBreakAndNothingMore) {
  const auto run = run_image("delaycall", {"--for", "3s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console(), kMessage);
  EXPECT_TRUE(run.of("halt").empty());
  EXPECT_TRUE(run.of("diag").empty());
}

TEST(Delaycall, SilentUntilTheTimerExpires500msAfterTheStart) {
  const auto run = run_image("delaycall", {"--for", "1s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto bytes = run.of("uart");
  ASSERT_FALSE(bytes.empty());
  // The scheduler starts within the first millisecond (clock and console
  // set-up only); tick 500 follows 500 ms later, and the first character
  // has left the pin one character time after that.
  EXPECT_GE(bytes.front().t, 500 * kMs + kCharNs);
  EXPECT_LT(bytes.front().t, 501 * kMs + kxtest::startup_allowance());
  // The callback only queues characters: they leave back to back.
  for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_EQ(bytes[i].t - bytes[i - 1].t, kCharNs) << "byte " << i;
}

TEST(Delaycall, SetsNoBoardPins) {
  const auto run = run_image("delaycall", {"--for", "1s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // Only the console's transmit pin is driven: no LED, no button pin.
  for (const auto &e : run.of("pin")) EXPECT_EQ(e.pin, "PA1") << "at " << e.t << " ns";
}

}  // namespace
