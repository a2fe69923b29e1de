// mailbag: four senders post a copy of their record to queue 1 and a pointer
// to it to queue 2; the two receivers print each message as it arrives.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr std::uint64_t kMs = 1'000'000;

struct Message {
  int queue = 0, task = -1;
  long long stamp = -1;
  std::uint64_t first = 0;  // time the line's first byte left the TX pin
  std::string text;
};

// The complete lines of the console; an unfinished last one is dropped.
std::vector<Message> messages_of(const kxtest::ImageRun &run) {
  std::vector<Message> out;
  Message cur;
  for (const auto &e : run.of("uart")) {
    if (e.port != 0) continue;
    if (cur.text.empty()) cur.first = e.t;
    cur.text += static_cast<char>(e.byte);
    if (e.byte != '\n') continue;
    // One of the two forms exactly: it prints back to the same text.
    int queue = 0, task = 0;
    long long stamp = 0;
    if (std::sscanf(cur.text.c_str(), "Queue %d receives from Task %d at time stamp = %lld", &queue, &task, &stamp) ==
        3) {
      char again[96];
      std::snprintf(again, sizeof again, "Queue %d receives from Task %d at time stamp = %lld\r\n", queue, task, stamp);
      if (cur.text == again && (queue == 1 || queue == 2)) {
        cur.queue = queue;
        cur.task = task;
        cur.stamp = stamp;
      }
    }
    out.push_back(cur);
    cur = Message{};
  }
  return out;
}

class Mailbag : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new kxtest::ImageRun(run_image("mailbag", {"--for", "500ms"}));
    messages_ = new std::vector<Message>(messages_of(*run_));
  }
  static void TearDownTestSuite() {
    delete messages_;
    delete run_;
  }
  static const kxtest::ImageRun &run() { return *run_; }
  static const std::vector<Message> &messages() { return *messages_; }
  static kxtest::ImageRun *run_;
  static std::vector<Message> *messages_;
};
kxtest::ImageRun *Mailbag::run_ = nullptr;
std::vector<Message> *Mailbag::messages_ = nullptr;

TEST_F(Mailbag, NoBannerTheFirstLineIsTx1sCopyAtTick0) {
  ASSERT_EQ(run().status, 0) << run().errors;
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages()[0].text, "Queue 1 receives from Task 0 at time stamp = 0\r\n");
}

TEST_F(Mailbag, EveryLineIsWholeFromTask0To3AndEverySenderReachesBothQueues) {
  ASSERT_EQ(run().status, 0) << run().errors;
  std::map<std::pair<int, int>, int> count;  // (queue, task) -> lines
  for (const auto &m : messages()) {
    ASSERT_NE(m.queue, 0) << "broken line at " << m.first << " ns: " << m.text;
    EXPECT_GE(m.task, 0);
    EXPECT_LE(m.task, 3);
    ++count[{m.queue, m.task}];
  }
  // The senders take turns at priority 1, so the paced ones are heard too.
  for (int queue : {1, 2})
    for (int task = 0; task < 4; ++task) EXPECT_GE((count[{queue, task}]), 4) << "queue " << queue << " task " << task;
  // A line about every 4.3 ms (its transmit time) for the whole run.
  EXPECT_GT(messages().size(), 100u);
}

TEST_F(Mailbag, LinesComeInTheOrderOfThePostsWithStampsTakenBefore) {
  ASSERT_EQ(run().status, 0) << run().errors;
  long long previous = 0;
  for (const auto &m : messages()) {
    EXPECT_GE(m.stamp, previous) << m.text;
    EXPECT_LE(m.stamp * static_cast<long long>(kMs), static_cast<long long>(m.first)) << m.text;
    previous = m.stamp;
  }
}

struct Sender {
  int task;
  long long wait;  // ticks after each post
};

class MailbagSender : public Mailbag, public ::testing::WithParamInterface<Sender> {};

// Each sender posts a copy then a pointer, never losing one; a paced sender
// waits its ticks after each post, so a pointer's stamp (taken after the wait)
// is at least the wait after the copy's, and so on.
TEST_P(MailbagSender, AlternatesCopyAndPointerWithItsWaitBetween) {
  ASSERT_EQ(run().status, 0) << run().errors;
  const auto [task, wait] = GetParam();
  const Message *prev = nullptr;
  int lines = 0;
  for (const auto &m : messages()) {
    if (m.task != task) continue;
    ++lines;
    if (prev == nullptr) {
      EXPECT_EQ(m.queue, 1) << "the copy goes first";
    } else {
      EXPECT_NE(m.queue, prev->queue) << m.text;
      EXPECT_GE(m.stamp - prev->stamp, wait) << prev->text << " then " << m.text;
    }
    prev = &m;
  }
  EXPECT_GE(lines, 8);
}

INSTANTIATE_TEST_SUITE_P(Senders, MailbagSender,
                         ::testing::Values(Sender{0, 0}, Sender{1, 5}, Sender{2, 10}, Sender{3, 15}),
                         [](const auto &info) { return "Tx" + std::to_string(info.param.task + 1); });

TEST_F(Mailbag, DrivesNoLed) {
  ASSERT_EQ(run().status, 0) << run().errors;
  for (const char *led : {"PN1", "PN0", "PF4", "PF0"})
    for (const auto &e : run().pin(led)) EXPECT_EQ(e.level, 0) << led << " at " << e.t;
}

}  // namespace
