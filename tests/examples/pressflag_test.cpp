// pressflag: SW1 moves the one lit LED up, SW2 down, with a 200 ms filter.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr const char *kLeds[] = {"PN1", "PN0", "PF4", "PF0"};
constexpr std::uint64_t kMs = 1'000'000;

// The LED bit lit at time t, or -1 when not exactly one is lit.
int lit_at(const kxtest::ImageRun &run, std::uint64_t t) {
  int lit = -1;
  for (int i = 0; i < 4; ++i) {
    if (run.level_at(kLeds[i], t) != 1) continue;
    if (lit != -1) return -1;
    lit = i;
  }
  return lit;
}

struct Presses {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::pair<std::uint64_t, int>> expect;  // (ms, LED bit lit)
};

class PressflagSequence : public ::testing::TestWithParam<Presses> {};

TEST_P(PressflagSequence, MovesTheLightAsPressed) {
  auto args = GetParam().args;
  args.insert(args.begin(), {"--for", "3s"});
  const auto run = run_image("pressflag", args);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(run.console().empty());
  for (const auto &[ms, led] : GetParam().expect) EXPECT_EQ(lit_at(run, ms * kMs), led) << "at " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PressflagSequence,
    ::testing::Values(
        Presses{"StartsOnBit0", {}, {{100, 0}, {2900, 0}}},
        Presses{"Sw1StepsUpThroughAllFour",
                {"--press", "SW1@500ms", "--press", "SW1@800ms", "--press", "SW1@1100ms", "--press", "SW1@1400ms"},
                {{400, 0}, {700, 1}, {1000, 2}, {1300, 3}, {1600, 0}}},
        Presses{"Sw2FromTheStartLightsBit3", {"--press", "SW2@500ms"}, {{400, 0}, {700, 3}}},
        Presses{"Sw2StepsDown", {"--press", "SW2@500ms", "--press", "SW2@800ms"}, {{700, 3}, {1000, 2}}},
        Presses{"EdgeWithin200msIgnoredAndRestartsTheWindow",
                {"--press", "SW1@500ms", "--press", "SW1@650ms", "--press", "SW1@800ms", "--press", "SW1@1100ms"},
                // 650 ms is inside the window of 500 ms; 800 ms is inside the
                // window restarted at 650 ms; 1100 ms is accepted.
                {{600, 1}, {1000, 1}, {1200, 2}}}),
    [](const auto &info) { return info.param.name; });

TEST(Pressflag, BouncingButtonCountsOnce) {
  const auto run = run_image("pressflag", {"--for", "2s", "--bounce", "--press", "SW1@500ms", "--press", "SW1@1000ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(lit_at(run, 900 * kMs), 1);
  EXPECT_EQ(lit_at(run, 1500 * kMs), 2);
}

}  // namespace
