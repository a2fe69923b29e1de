// guardedprint: two tasks print whole lines under one mutex, task 1 its
// fixed text, task 2 a line with the tick count, at pseudo-random delays of
// 0 to 254 ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr std::uint64_t kMs = 1'000'000;
const std::string kTask1Line = "Task 1 Output - KX5810QFP UART thread safe demonstration\r\n";
const std::string kTask2Head =
    "Task 2 Output - This example uses a mutex to "
    "ensure thread safety, time stamp = ";

// A console line with the times its first and last bytes left the TX pin.
struct Line {
  std::string text;
  std::uint64_t first = 0, last = 0;
};

// The complete lines (ending in "\n"); an unfinished last one is dropped.
std::vector<Line> lines_of(const kxtest::ImageRun &run) {
  std::vector<Line> lines;
  Line cur;
  for (const auto &e : run.of("uart")) {
    if (e.port != 0) continue;
    if (cur.text.empty()) cur.first = e.t;
    cur.text += static_cast<char>(e.byte);
    cur.last = e.t;
    if (e.byte == '\n') {
      lines.push_back(cur);
      cur = Line{};
    }
  }
  return lines;
}

// The time stamp of a task 2 line, or -1 if the line is not exactly one.
long long stamp_of(const std::string &line) {
  if (line.rfind(kTask2Head, 0) != 0 || line.size() < kTask2Head.size() + 3) return -1;
  const std::string digits = line.substr(kTask2Head.size(), line.size() - kTask2Head.size() - 2);
  if (line.substr(line.size() - 2) != "\r\n" || digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoll(digits);
}

class Guardedprint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = new kxtest::ImageRun(run_image("guardedprint", {"--for", "10s"})); }
  static void TearDownTestSuite() { delete run_; }
  static const kxtest::ImageRun &run() { return *run_; }
  static kxtest::ImageRun *run_;
};
kxtest::ImageRun *Guardedprint::run_ = nullptr;

TEST_F(Guardedprint, FirstTheTask1LineThenTask2WithAStampOfAFewMilliseconds) {
  ASSERT_EQ(run().status, 0) << run().errors;
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, kTask1Line);
  const long long stamp = stamp_of(lines[1].text);
  // Taken once task 1 had handed its last byte to the transmit FIFO.
  EXPECT_GE(stamp, 1);
  EXPECT_LE(stamp * static_cast<long long>(kMs), static_cast<long long>(lines[0].last));
  // The second line follows the first without a gap.
  EXPECT_LT(lines[1].first - lines[0].last, kMs / 10);
}

TEST_F(Guardedprint, EveryLineIsWholeAndOneOfTheTwo) {
  ASSERT_EQ(run().status, 0) << run().errors;
  const auto lines = lines_of(run());
  std::size_t task1 = 0, task2 = 0;
  for (const auto &l : lines) {
    if (l.text == kTask1Line)
      ++task1;
    else if (stamp_of(l.text) >= 0)
      ++task2;
    else
      ADD_FAILURE() << "broken line at " << l.first << " ns: " << l.text;
  }
  // About every 127 ms plus the line's transmit time each, over 10 s.
  EXPECT_GE(task1, 55u);
  EXPECT_LE(task1, 100u);
  EXPECT_GE(task2, 55u);
  EXPECT_LE(task2, 100u);
}

TEST_F(Guardedprint, Task2StampsRiseAndAreTakenBeforeTheirLineGoesOut) {
  ASSERT_EQ(run().status, 0) << run().errors;
  long long previous = -1;
  for (const auto &l : lines_of(run())) {
    const long long stamp = stamp_of(l.text);
    if (stamp < 0) continue;
    EXPECT_GT(stamp, previous) << l.text;
    // Taken before the line's first byte, and no longer than the other
    // task's line (its mutex hold) plus the FIFO's drain before it.
    EXPECT_LE(stamp * static_cast<long long>(kMs), static_cast<long long>(l.first)) << l.text;
    EXPECT_GE(stamp * static_cast<long long>(kMs) + 12 * static_cast<long long>(kMs), static_cast<long long>(l.first))
        << l.text;
    previous = stamp;
  }
}

// The gap between two lines of one task is its delay, 0 to 254 ticks, plus
// at most a wait for the other task's line and the FIFO.
TEST_F(Guardedprint, EachTaskWaitsAPseudoRandomZeroTo254TicksBetweenLines) {
  ASSERT_EQ(run().status, 0) << run().errors;
  const auto lines = lines_of(run());
  for (int task : {1, 2}) {
    std::vector<std::uint64_t> gaps;
    const Line *prev = nullptr;
    for (const auto &l : lines) {
      const bool mine = task == 1 ? l.text == kTask1Line : stamp_of(l.text) >= 0;
      if (!mine) continue;
      if (prev != nullptr) gaps.push_back(l.first - prev->last);
      prev = &l;
    }
    ASSERT_GE(gaps.size(), 50u) << "task " << task;
    const auto [lo, hi] = std::minmax_element(gaps.begin(), gaps.end());
    EXPECT_LE(*hi, 264 * kMs) << "task " << task;
    EXPECT_LT(*lo, 30 * kMs) << "task " << task;
    EXPECT_GT(*hi, 200 * kMs) << "task " << task;
    std::uint64_t sum = 0;
    for (auto g : gaps) sum += g;
    const std::uint64_t mean = sum / gaps.size();
    EXPECT_GT(mean, 100 * kMs) << "task " << task;
    EXPECT_LT(mean, 160 * kMs) << "task " << task;
  }
}

TEST_F(Guardedprint, LinesComeInAnIrregularOrder) {
  ASSERT_EQ(run().status, 0) << run().errors;
  const auto lines = lines_of(run());
  bool two_of_task1 = false, two_of_task2 = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    two_of_task1 |= lines[i].text == kTask1Line && lines[i - 1].text == kTask1Line;
    two_of_task2 |= stamp_of(lines[i].text) >= 0 && stamp_of(lines[i - 1].text) >= 0;
  }
  EXPECT_TRUE(two_of_task1);
  EXPECT_TRUE(two_of_task2);
}

TEST_F(Guardedprint, DrivesNoLed) {
  ASSERT_EQ(run().status, 0) << run().errors;
  for (const char *led : {"PN1", "PN0", "PF4", "PF0"})
    for (const auto &e : run().pin(led)) EXPECT_EQ(e.level, 0) << led << " at " << e.t;
}

}  // namespace
