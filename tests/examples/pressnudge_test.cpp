// pressnudge: either button toggles LED bit 0 (PN1) through a task
// notification; the task reports each toggle. 200 ms filter on the buttons.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr std::uint64_t kMs = 1'000'000;
const std::string kBanner = "Press either SW1 or SW2 to toggle the LED.\r\n";

// Changes of PN1 after the set-up lit it.
std::vector<kxtest::TraceEvent> toggles(const kxtest::ImageRun &run) {
  std::vector<kxtest::TraceEvent> out;
  for (const auto &e : run.pin("PN1"))
    if (e.t > 10 * kMs) out.push_back(e);
  return out;
}

TEST(Pressnudge, LedLitAndBannerAtStartAndNothingMoreWithoutPresses) {
  const auto run = run_image("pressnudge", {"--for", "2s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console(), kBanner);
  EXPECT_EQ(run.level_at("PN1", 1 * kMs + kxtest::startup_allowance()), 1);
  EXPECT_LT(run.time_of_text(kBanner), static_cast<std::int64_t>(1 * kMs + kxtest::startup_allowance()));
  EXPECT_TRUE(toggles(run).empty());
  for (const char *dark : {"PN0", "PF4", "PF0"}) EXPECT_EQ(run.level_at(dark, 2000 * kMs), 0) << dark;
}

struct Presses {
  const char *name;
  std::vector<std::string> presses;
  std::vector<int> levels;  // PN1 after each accepted press
};

class PressnudgeToggles : public ::testing::TestWithParam<Presses> {};

TEST_P(PressnudgeToggles, EachAcceptedPressTogglesThenReports) {
  std::vector<std::string> args{"--for", "3s"};
  for (const auto &p : GetParam().presses) args.insert(args.end(), {"--press", p});
  const auto run = run_image("pressnudge", args);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto &levels = GetParam().levels;
  std::string expected = kBanner;
  for (int level : levels) expected += level ? "LED ON\r\n" : "LED OFF\r\n";
  EXPECT_EQ(run.console(), expected);
  const auto t = toggles(run);
  ASSERT_EQ(t.size(), levels.size());
  // Each line follows its toggle: it starts after the LED changed and
  // before the next toggle.
  std::string text;
  std::vector<std::uint64_t> line_starts;
  for (const auto &e : run.of("uart")) {
    if (e.port != 0) continue;
    if (text.empty() || text.back() == '\n') line_starts.push_back(e.t);
    text += static_cast<char>(e.byte);
  }
  ASSERT_EQ(line_starts.size(), levels.size() + 1);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(t[i].level, levels[i]) << "toggle " << i;
    EXPECT_GT(line_starts[i + 1], t[i].t) << "line " << i;
    EXPECT_LT(line_starts[i + 1], t[i].t + kMs) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PressnudgeToggles,
    ::testing::Values(Presses{"Sw1FirstDarkens", {"SW1@500ms"}, {0}}, Presses{"Sw2TheSame", {"SW2@500ms"}, {0}},
                      Presses{"AlternateOffOnOff", {"SW1@500ms", "SW2@1000ms", "SW1@1500ms"}, {0, 1, 0}},
                      Presses{"SameButtonTwice", {"SW2@500ms", "SW2@800ms"}, {0, 1}},
                      // 1100 ms is inside the window of 1000 ms, 1250 ms inside
                      // the window restarted at 1100 ms.
                      Presses{"EdgesWithin200msIgnoredAndRestartTheWindow",
                              {"SW1@500ms", "SW2@1000ms", "SW1@1100ms", "SW1@1250ms", "SW2@1600ms"},
                              {0, 1, 0}},
                      // The window starts at tick 0.
                      Presses{"EdgeInTheFirst200msIgnored", {"SW1@150ms", "SW1@500ms"}, {0}}),
    [](const auto &info) { return info.param.name; });

TEST(Pressnudge, BouncingButtonCountsOnce) {
  const auto run =
      run_image("pressnudge", {"--for", "2s", "--bounce", "--press", "SW1@500ms", "--press", "SW2@1000ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console(), kBanner + "LED OFF\r\nLED ON\r\n");
  ASSERT_EQ(toggles(run).size(), 2u);
}

}  // namespace
