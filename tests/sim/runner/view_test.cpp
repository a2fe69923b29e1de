// The view for a person: every change shown when it happens in a realtime
// run, the keys on screen, and the console shown as a serial terminal
// shows it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sim/runner/child.h"
#include "tests/sim/runner/scratch.h"
#include "tests/support/run_image.h"

namespace {

using runnertest::Child;
using runnertest::Stdout;

// pressflag moves its LED at the press and then nothing happens for the
// rest of the run: the line must not wait for a next event.
TEST(RealtimeView, ShowsAChangeWhenItHappens) {
  Child run("pressflag", {"--realtime", "--for", "3s", "--press", "SW1@500ms"});
  ASSERT_EQ(run.finish(), 0) << run.errors();
  const auto &lines = run.lines();
  const auto moved = std::find_if(lines.begin(), lines.end(), [](const Child::Line &l) {
    return l.text.find("[   0.500") != std::string::npos && l.text.find("LEDs:") != std::string::npos;
  });
  ASSERT_NE(moved, lines.end()) << run.output();
  // Shown at its time, not at the end of the run: 2.5 s of the run remain.
  EXPECT_LT(moved->at, run.eof_at() - 1.5)
      << "shown " << moved->at << " s after the start, the run ended at " << run.eof_at() << " s";
}

TEST(RealtimeView, ShowsTheKeysAtTheStartAndOnHOrQuestionMark) {
  Child run("frame", {"--realtime", "--for", "20s"});
  const std::string help = "keys:  1 press SW1  2 press SW2  h or ? these keys  q quit";
  ASSERT_TRUE(run.wait_for(help, 10)) << run.output();
  EXPECT_EQ(run.output().rfind("keys:", 0), 0u) << "the first line";
  run.send("h");
  EXPECT_TRUE(run.wait_for(help, 5, 2)) << run.output();
  run.send("?");
  EXPECT_TRUE(run.wait_for(help, 5, 3)) << run.output();
  run.send("q");
  EXPECT_EQ(run.finish(), 0) << run.errors();
  EXPECT_LT(run.eof_at(), 15.0) << "q ends the run";
  std::size_t shown = 0;
  for (const auto &l : run.lines()) shown += l.text.rfind(help, 0) == 0;
  EXPECT_EQ(shown, 3u) << "each on a line of its own: " << run.output();
}

// A key presses its button in a realtime run, as the trace records.
TEST(RealtimeView, KeysPressTheButtons) {
  const std::string trace = runnertest::scratch("keys.jsonl");
  Child run("pressflag", {"--realtime", "--for", "20s", "--trace", trace});
  ASSERT_TRUE(run.wait_for("LEDs:", 10)) << run.output();
  usleep(500'000);  // past the firmware's 200 ms filter of button edges
  run.send("1");
  ASSERT_TRUE(run.wait_for("PN0 on", 10)) << run.output();
  usleep(300'000);  // past the release
  run.send("q");
  EXPECT_EQ(run.finish(), 0) << run.errors();
  const auto events = kxtest::read_trace(trace);
  std::vector<int> sw1;
  for (const auto &e : events)
    if (e.ev == "press" && e.button == "SW1") sw1.push_back(e.level);
  EXPECT_EQ(sw1, (std::vector<int>{1, 0}));
}

// pacedsample redraws its line with a carriage return.
TEST(TerminalView, RedrawsALineInPlaceOnATerminal) {
  Child run("pacedsample", {"--for", "500ms"}, Stdout::kTerminal);
  ASSERT_EQ(run.finish(), 0) << run.errors();
  // The terminal turns each line end into CR LF; a redraw is a CR before text.
  EXPECT_NE(run.output().find("256\rADC Result:"), std::string::npos) << run.output().substr(0, 400);
}

TEST(TerminalView, GivesEachRedrawALineWhenNotATerminal) {
  Child run("pacedsample", {"--for", "500ms"});
  ASSERT_EQ(run.finish(), 0) << run.errors();
  const auto &out = run.output();
  EXPECT_EQ(out.find('\r'), std::string::npos);
  std::size_t results = 0;
  for (const auto &l : run.lines()) {
    EXPECT_LT(l.text.size(), 80u) << l.text.substr(0, 200);
    results += l.text.rfind("ADC Result:", 0) == 0;
  }
  // As many lines as redraws of the result in the console.
  const auto trace = kxtest::run_image("pacedsample", {"--for", "500ms"});
  const std::string console = trace.console();
  std::size_t redraws = 0;
  for (auto at = console.find("ADC Result:"); at != std::string::npos; at = console.find("ADC Result:", at + 1))
    ++redraws;
  EXPECT_GT(redraws, 2u);
  EXPECT_EQ(results, redraws) << out.substr(0, 400);
}

class ViewEnd : public ::testing::TestWithParam<const char *> {};

// Consoles that end without a line end still leave the next prompt on a
// line of its own.
TEST_P(ViewEnd, EndsWithALineEnd) {
  Child run(GetParam(), {"--for", "2s"});
  ASSERT_EQ(run.finish(), 0) << run.errors();
  ASSERT_FALSE(run.output().empty());
  EXPECT_EQ(run.output().back(), '\n') << run.output();
}

INSTANTIATE_TEST_SUITE_P(Images, ViewEnd, ::testing::Values("singlefire", "delaycall", "tickstrobe"));

}  // namespace
