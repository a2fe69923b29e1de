// huecycle: three timers in phase step the RGB LED through its eight
// colours, one every 500 ms at the RGB board's 80 MHz.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

// LED bits 0 red (PF1), 1 blue (PF2), 2 green (PF3).
constexpr const char *kElements[] = {"PF1", "PF2", "PF3"};
constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kUs = 1'000;

// The colours in the order the LED shows them, mask 0 to 7.
constexpr const char *kColours[] = {"off", "red", "blue", "magenta", "green", "yellow", "cyan", "white"};

// The name of the colour lit at time t, or "?" before the pin set-up.
std::string colour_at(const kxtest::ImageRun &run, std::uint64_t t) {
  unsigned mask = 0;
  for (unsigned bit = 0; bit < 3; ++bit) {
    const int level = run.level_at(kElements[bit], t);
    if (level < 0) return "?";
    mask |= static_cast<unsigned>(level) << bit;
  }
  return kColours[mask];
}

// Start of the scheduler's first tick period: red first lights 500 ms later.
std::uint64_t start_of(const kxtest::ImageRun &run) {
  for (const auto &e : run.pin("PF1"))
    if (e.level == 1) return e.t - 500 * kMs;
  return 0;
}

TEST(Huecycle, StepsThroughTheEightColoursEvery500msAndRepeatsEvery4s) {
  const auto run = run_image("huecycle", {"--for", "8400ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(run.console().empty());
  EXPECT_TRUE(run.of("halt").empty());
  const std::uint64_t t0 = start_of(run);
  ASSERT_GT(t0, 0u);
  // A tick of 1 ms at 80 MHz: red lights at 500 ms, not later as a tick
  // computed for another clock would make it.
  EXPECT_LT(t0, 1 * kMs + kxtest::startup_allowance());
  for (int k = 0; k <= 16; ++k)
    EXPECT_EQ(colour_at(run, t0 + k * 500 * kMs + 250 * kMs), kColours[k % 8]) << "step " << k;
  EXPECT_EQ(colour_at(run, t0 + 3500 * kMs + 1 * kMs), "white");
  EXPECT_EQ(colour_at(run, t0 + 4000 * kMs + 1 * kMs), "off");
}

struct Element {
  const char *colour;
  unsigned bit;
  std::uint64_t period_ms;
};

class HuecycleElement : public ::testing::TestWithParam<Element> {};

TEST_P(HuecycleElement, ChangesOnlyAtMultiplesOfItsPeriod) {
  const auto run = run_image("huecycle", {"--for", "8400ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::uint64_t t0 = start_of(run);
  ASSERT_GT(t0, 0u);
  const auto &el = GetParam();
  std::vector<kxtest::TraceEvent> edges;
  for (const auto &e : run.pin(kElements[el.bit]))
    if (e.t > t0) edges.push_back(e);
  ASSERT_EQ(edges.size(), 8'400 / el.period_ms) << el.colour;
  // t0 comes from red's first edge, which has a few cycles of the service
  // task's run in it as every edge has: each edge lies within 20 us either
  // side of its multiple of the period. A period a tick (1 ms) off is out
  // of that window from its second edge on.
  for (std::size_t n = 0; n < edges.size(); ++n) {
    const std::uint64_t due = t0 + (n + 1) * el.period_ms * kMs;
    EXPECT_GT(edges[n].t + 20 * kUs, due) << el.colour << " edge " << n;
    EXPECT_LT(edges[n].t, due + 20 * kUs) << el.colour << " edge " << n;
    EXPECT_EQ(edges[n].level, n % 2 == 0 ? 1 : 0) << el.colour << " edge " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Timers, HuecycleElement,
                         ::testing::Values(Element{"Red", 0, 500}, Element{"Blue", 1, 1000}, Element{"Green", 2, 2000}),
                         [](const auto &info) { return std::string(info.param.colour); });

TEST(Huecycle, ThirdStartFailingLeavesTheSchedulerStoppedAndTheLedDark) {
  // A timer command queue of two entries: red and blue start, green does not.
  const auto run = run_image("huecycle_queue2", {"--for", "3s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto halts = run.of("halt");
  ASSERT_EQ(halts.size(), 1u);
  EXPECT_EQ(halts[0].where, "main");
  EXPECT_LT(halts[0].t, 1 * kMs + kxtest::startup_allowance());
  EXPECT_EQ(colour_at(run, 2900 * kMs), "off");
  for (const char *pin : kElements) EXPECT_EQ(run.pin(pin).size(), 1u) << pin << " driven only by the pin set-up";
}

}  // namespace
