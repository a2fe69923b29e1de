// twinduty: PWM on PL4 (timer 0 A, load 2400) and PL5 (timer 0 B, load
// 4800), both duty cycles stepped every 200 ms with a console message.
// Periods and pulses are measured in 120 MHz cycles from the pin edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_image.h"

namespace {

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::int64_t kLoadA = 2400, kLoadB = 4800;
constexpr const char *kBanner =
    "Timer in PWM mode example.\r\n"
    "Timer 0A output pin: PL4\r\n"
    "Timer 0A PWM Rate: 50kHz\r\n"
    "Timer 0A Duty Cycle: 33%\r\n"
    "Timer 0B output pin: PL5\r\n"
    "Timer 0B PWM Rate: 25kHz\r\n"
    "Timer 0B Duty Cycle: 50%\r\n";

std::int64_t cycles(std::uint64_t ns) { return std::llround(static_cast<double>(ns) * 0.12); }

// A run of identical PWM periods: rise to rise, high from the rise.
struct Setting {
  std::uint64_t start = 0;  // first rise of the run
  std::uint64_t end = 0;    // rise that ends the last period
  std::int64_t period = 0, high = 0;
  std::size_t periods = 0;
};

// Settings held for at least 100 periods, in order; the one or two odd
// periods at a change of the match value fall between them.
std::vector<Setting> settings(const kxtest::ImageRun &run, const std::string &pin) {
  const auto edges = run.pin(pin);
  std::vector<Setting> all;
  std::size_t prev_rise = edges.size();
  std::uint64_t fall = 0;
  int falls = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].level == 0) {
      fall = edges[i].t;
      ++falls;
      continue;
    }
    if (prev_rise != edges.size()) {
      const std::uint64_t rise = edges[prev_rise].t;
      const std::int64_t period = cycles(edges[i].t - rise);
      const std::int64_t high = falls == 1 ? cycles(fall - rise) : -1;
      if (!all.empty() && all.back().period == period && all.back().high == high) {
        all.back().end = edges[i].t;
        ++all.back().periods;
      } else {
        all.push_back({rise, edges[i].t, period, high, 1});
      }
    }
    prev_rise = i;
    falls = 0;
  }
  std::vector<Setting> held;
  for (const auto &s : all)
    if (s.periods >= 100) held.push_back(s);
  return held;
}

// Start of each message in the console text after the banner.
std::vector<std::size_t> message_starts(const std::string &console) {
  std::vector<std::size_t> at;
  for (std::size_t i = console.find("Timer 0A Duty Cycle:", std::string(kBanner).size()); i != std::string::npos;
       i = console.find("Timer 0A Duty Cycle:", i + 1))
    at.push_back(i);
  return at;
}

// The duty in percent that a message reports for a subtimer ("0A" or "0B").
double reported_duty(const std::string &console, std::size_t from, const char *sub) {
  const std::string key = std::string("Timer ") + sub + " Duty Cycle: ";
  const std::size_t at = console.find(key, from);
  return std::strtod(console.c_str() + at + key.size(), nullptr);
}

class Twinduty : public ::testing::Test {
 protected:
  // Banner, the initial setting and the steps 1, 2, 3, 4, 1, 2, 3, 4.
  static void SetUpTestSuite() {
    run_ = std::make_unique<kxtest::ImageRun>(kxtest::run_image("twinduty", {"--for", "1800ms"}));
  }
  static void TearDownTestSuite() { run_.reset(); }
  static std::unique_ptr<kxtest::ImageRun> run_;
};
std::unique_ptr<kxtest::ImageRun> Twinduty::run_;

TEST_F(Twinduty, BannerThenOneMessagePerStepInOrder) {
  ASSERT_EQ(run_->status, 0) << run_->errors;
  const std::string step1 = "Timer 0A Duty Cycle: 66%\r\nTimer 0B Duty Cycle: 75%\r\n";
  const std::string step2 = "Timer 0A Duty Cycle: 33%\r\nTimer 0B Duty Cycle: 50%\r\n";
  const std::string step3 = "Timer 0A Duty Cycle: 16.7%\r\nTimer 0B Duty Cycle: 25%\r\n";
  const std::string cycle = step1 + step2 + step3 + step2;
  EXPECT_EQ(run_->console(), kBanner + cycle + cycle);
  EXPECT_TRUE(run_->of("halt").empty());
}

TEST_F(Twinduty, OutputsStartTogetherOnceTheBannerIsWritten) {
  ASSERT_EQ(run_->status, 0) << run_->errors;
  const auto a = run_->pin("PL4"), b = run_->pin("PL5");
  auto first_rise = [](const std::vector<kxtest::TraceEvent> &edges) {
    for (const auto &e : edges)
      if (e.level == 1) return e.t;
    return std::uint64_t{0};
  };
  const std::uint64_t start = first_rise(a);
  ASSERT_GT(start, 0u);
  // One write enables both subtimers: the first reloads coincide.
  EXPECT_EQ(first_rise(b), start);
  EXPECT_EQ(run_->level_at("PL4", start - 1), 0);
  EXPECT_EQ(run_->level_at("PL5", start - 1), 0);
  // The task enables the timer when the scheduler starts, after the last
  // banner line went into the transmit FIFO and while it is still sending.
  const std::string banner = kBanner;
  const std::int64_t last_line = run_->time_of_text("Timer 0B Duty Cycle: 50%\r\nTimer 0A Duty Cycle: 66%");
  ASSERT_GT(last_line, 0);
  EXPECT_GT(static_cast<std::int64_t>(start), last_line);
  const auto uart = run_->of("uart");
  ASSERT_GE(uart.size(), banner.size());
  EXPECT_LT(start, uart[banner.size() - 1].t);
}

struct Step {
  const char *name;
  std::size_t index;  // 0: the setting of the set-up, n: the nth change
  std::int64_t match_a, match_b;
};

class TwindutyStep : public Twinduty, public ::testing::WithParamInterface<Step> {};

TEST_P(TwindutyStep, PeriodsAndPulsesFollowLoadAndMatch) {
  ASSERT_EQ(run_->status, 0) << run_->errors;
  const Step &step = GetParam();
  const auto a = settings(*run_, "PL4"), b = settings(*run_, "PL5");
  ASSERT_GT(a.size(), step.index);
  ASSERT_GT(b.size(), step.index);
  const Setting &sa = a[step.index], &sb = b[step.index];
  // Each period is the load value plus one cycle; high from the reload
  // until the count reaches the match value.
  EXPECT_EQ(sa.period, kLoadA + 1);
  EXPECT_EQ(sb.period, kLoadB + 1);
  EXPECT_EQ(sa.high, kLoadA - step.match_a);
  EXPECT_EQ(sb.high, kLoadB - step.match_b);
  // About 50 kHz and 25 kHz, from the edges over the whole setting.
  const double hz_a = 1e9 * static_cast<double>(sa.periods) / static_cast<double>(sa.end - sa.start);
  const double hz_b = 1e9 * static_cast<double>(sb.periods) / static_cast<double>(sb.end - sb.start);
  EXPECT_NEAR(hz_a, 120e6 / 2401, 0.5);
  EXPECT_NEAR(hz_b, 120e6 / 4801, 0.5);
  // Held for the 200 ms of a step, less for the first and the last.
  if (step.index > 0 && step.index + 1 < a.size()) {
    EXPECT_GT(sa.end - sa.start, 199 * kMs);
    EXPECT_LT(sa.end - sa.start, 206 * kMs);
  }
  // What the console reported for this setting (the banner for the first).
  const std::string console = run_->console();
  const std::size_t from = step.index == 0 ? 0 : message_starts(console).at(step.index - 1);
  EXPECT_NEAR(100.0 * static_cast<double>(sa.high) / static_cast<double>(sa.period), reported_duty(console, from, "0A"),
              1.0);
  EXPECT_NEAR(100.0 * static_cast<double>(sb.high) / static_cast<double>(sb.period), reported_duty(console, from, "0B"),
              1.0);
}

INSTANTIATE_TEST_SUITE_P(Settings, TwindutyStep,
                         ::testing::Values(Step{"SetUp33And50", 0, 1600, 2400}, Step{"Step1_66And75", 1, 800, 1200},
                                           Step{"Step2_33And50", 2, 1600, 2400}, Step{"Step3_16_7And25", 3, 2000, 3600},
                                           Step{"Step4_33And50", 4, 1600, 2400},
                                           Step{"Step1Again_66And75", 5, 800, 1200},
                                           Step{"Step2Again_33And50", 6, 1600, 2400},
                                           Step{"Step3Again_16_7And25", 7, 2000, 3600},
                                           Step{"Step4Again_33And50", 8, 1600, 2400}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Twinduty, FirstChange200msAfterTheStartThenEveryStepAfterItsMessage) {
  ASSERT_EQ(run_->status, 0) << run_->errors;
  const auto a = settings(*run_, "PL4"), b = settings(*run_, "PL5");
  ASSERT_EQ(a.size(), 9u);
  ASSERT_EQ(b.size(), 9u);
  const std::string console = run_->console();
  const auto starts = message_starts(console);
  ASSERT_EQ(starts.size(), 8u);
  const auto uart = run_->of("uart");
  const std::uint64_t char_ns = uart[1].t - uart[0].t;  // ten bit times
  // vTaskDelay(200) right after the timer is enabled: the first change lands
  // on tick 200, a period or so of the estimate away.
  EXPECT_NEAR(static_cast<double>(a[1].start - a[0].start), 200.0 * kMs, 50'000.0);
  for (std::size_t k = 1; k < a.size(); ++k) {
    // Both match values are written together, before the message.
    EXPECT_LT(std::llabs(static_cast<long long>(a[k].start) - static_cast<long long>(b[k].start)), 100'000)
        << "change " << k;
    // The message's first character leaves the pin one character time after
    // the change, give or take the period the change is seen in.
    const std::uint64_t first_char = uart[starts[k - 1]].t;
    EXPECT_GT(first_char, a[k].start) << "change " << k;
    EXPECT_LT(first_char, a[k].start + char_ns + 50'000) << "change " << k;
    // Every change is on the kernel's 1 ms tick grid.
    const std::uint64_t phase = (a[k].start - a[1].start + kMs / 2) % kMs;
    EXPECT_NEAR(static_cast<double>(phase), kMs / 2.0, 50'000.0) << "change " << k;
    if (k >= 2) {
      // The delay of 200 ticks starts once the previous message is in the
      // FIFO: after 200 ms and less than the message's sending time more.
      const std::size_t len = starts[k - 1] - starts[k - 2];
      const std::uint64_t gap = a[k].start - a[k - 1].start;
      EXPECT_GE(gap, 200 * kMs - 50'000) << "change " << k;
      EXPECT_LE(gap, 200 * kMs + len * char_ns) << "change " << k;
    }
  }
}

}  // namespace
