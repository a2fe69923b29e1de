// What is done to the board is in its records: the trace has every press,
// release and analog input; the waveform has each button's contact as the
// pin sees it and each analog input.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/sim/runner/scratch.h"
#include "tests/sim/runner/vcd.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;
using kxtest::TraceEvent;
// Trace and waveform times are in nanoseconds; this is one millisecond, so 1000 * kMs is 1 s.
constexpr std::uint64_t kMs = 1'000'000;

// Keeps the trace's own order, which the tests check. A release is a "press" event too, with level
// 0.
std::vector<TraceEvent> inputs_of(const kxtest::ImageRun &run) {
  std::vector<TraceEvent> out;
  for (const auto &e : run.events)
    if (e.ev == "press" || e.ev == "ain") out.push_back(e);
  return out;
}

// The parameter says whether the run gets --bounce; the expected events are the same for both.
class TraceInputs : public ::testing::TestWithParam<bool> {};

// Overlapping presses of two buttons, a press right after a release, and
// analog inputs; with bounce the trace still holds the person's presses,
// not the contact's edges.
TEST_P(TraceInputs, HoldEveryPressReleaseAndAnalogInputInTimeOrder) {
  // SW1 is down from 1000 to 1050 ms, SW2 from 1020 to 1320 ms, and SW1 again from 1051 ms. That
  // last press gives no length and is expected to last 50 ms, up to 1101 ms.
  std::vector<std::string> args{"--for",   "2s",         "--press", "SW1@1s:50ms", "--press", "SW2@1020ms:300ms",
                                "--press", "SW1@1051ms", "--ain",   "0=1.2",       "--ain",   "3=3.3"};
  if (GetParam()) args.push_back("--bounce");
  const auto run = run_image("pressflag", args);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto in = inputs_of(run);
  // Two analog inputs and three presses with their releases: 2 + 6. It must be an ASSERT, as the
  // lines below index up to in[7].
  ASSERT_EQ(in.size(), 8u);
  EXPECT_EQ(in[0].ev, "ain");
  EXPECT_EQ(in[0].t, 0u);
  EXPECT_EQ(in[0].input, 0);
  EXPECT_DOUBLE_EQ(in[0].volts, 1.2);
  EXPECT_EQ(in[1].input, 3);
  EXPECT_DOUBLE_EQ(in[1].volts, 3.3);
  // Ordered by time and not by command line: SW2 goes down while SW1 is still held, and comes up
  // last.
  const struct {
    std::uint64_t t;
    const char *button;
    int level;
  } presses[] = {{1000 * kMs, "SW1", 1}, {1020 * kMs, "SW2", 1}, {1050 * kMs, "SW1", 0},
                 {1051 * kMs, "SW1", 1}, {1101 * kMs, "SW1", 0}, {1320 * kMs, "SW2", 0}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(in[2 + i].ev, "press") << i;
    EXPECT_EQ(in[2 + i].t, presses[i].t) << i;
    EXPECT_EQ(in[2 + i].button, presses[i].button) << i;
    EXPECT_EQ(in[2 + i].level, presses[i].level) << i;
  }
  // The press comes before what it causes: the LED moves after it.
  EXPECT_EQ(run.level_at("PN0", 1000 * kMs - 1), 0);
  // Ten milliseconds leave room for the contact to settle and the firmware to react, in the run
  // with bounce too.
  EXPECT_EQ(run.level_at("PN0", 1010 * kMs), 1);
}

INSTANTIATE_TEST_SUITE_P(Bounce, TraceInputs, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "WithBounce" : "WithoutBounce"; });

std::string slurp(const std::string &path) { return kxtest::detail::slurp(path); }

TEST(VcdInputs, ShowTheContactAsThePinSeesItAndTheAnalogInputs) {
  const std::string path = runnertest::scratch("inputs.vcd");
  const auto run = run_image("pressflag", {"--for", "1200ms", "--bounce", "--press", "SW1@1s:50ms", "--ain", "0=1.2",
                                           "--ain", "2=0.25", "--vcd", path});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto vcd = runnertest::read_vcd(slurp(path));
  ASSERT_TRUE(vcd.valid()) << vcd.problem;
  // The analog inputs as set before the run, from time 0.
  EXPECT_EQ(vcd.type.at("AIN0"), "real");
  EXPECT_EQ(vcd.at("AIN0", 0), "1.2");
  // AIN1 is not set on the command line, yet it is in the waveform, at 0 V.
  EXPECT_EQ(vcd.at("AIN1", 0), "0");
  EXPECT_EQ(vcd.at("AIN2", 0), "0.25");
  // SW1 open until the press, bouncing closed, settled closed, and back.
  const auto &sw1 = vcd.changes.at("SW1");
  EXPECT_EQ(vcd.at("SW1", 1000 * kMs - 1), "0");
  EXPECT_EQ(vcd.at("SW1", 1000 * kMs), "1");
  EXPECT_EQ(vcd.at("SW1", 1010 * kMs), "1");
  EXPECT_EQ(vcd.at("SW1", 1060 * kMs), "0");
  // A clean press would make one edge in these 10 ms. Three is the least that shows a bounce and
  // still ends closed: close, open, close.
  std::size_t edges_in_press = 0;
  for (const auto &c : sw1)
    if (c.t >= 1000 * kMs && c.t < 1010 * kMs) ++edges_in_press;
  EXPECT_GE(edges_in_press, 3u) << "the contact bounces";
  // The single entry is the starting value.
  EXPECT_EQ(vcd.changes.at("SW2").size(), 1u) << "SW2 stays open";
}

// The stream is a temporary, closed at the end of its statement, so the rows are on disk before a
// runner opens the path. Using a name again replaces the earlier script.
std::string script(const std::string &name, const std::string &rows) {
  const std::string path = runnertest::scratch(name);
  std::ofstream(path) << rows;
  return path;
}

// A script without bounce is the same run as the presses it spells.
TEST(ButtonScript, PressesAsTheSamePressesOnTheCommandLine) {
  // The rows also cover the forms a script may take: a header, a comment, an empty line, and times
  // as 1s, 1020ms or plain seconds, where 1.32 means 1320 ms.
  const std::string path = script("presses.csv",
                                  "time,button,level  # a header\n"
                                  "1s,SW1,1\n1020ms,SW2,1\n\n1.05s,SW1,0\n1.32,SW2,0\n1.4s,SW1,1\n");
  const auto scripted = run_image("pressflag", {"--for", "2s", "--buttons", path});
  const auto pressed = run_image("pressflag", {"--for", "2s", "--press", "SW1@1s:50ms", "--press", "SW2@1020ms:300ms",
                                               "--press", "SW1@1.4s:1s"});  // held past the end: never released
  ASSERT_EQ(scripted.status, 0) << scripted.errors;
  EXPECT_EQ(scripted.trace, pressed.trace);
  // Three presses and two releases, as the last press has no release within the run.
  EXPECT_EQ(scripted.of("press").size(), 5u);
}

// "bounce" on a row makes that edge alone bounce.
TEST(ButtonScript, BouncesOnlyTheEdgesItSays) {
  const std::string path = script("bounce.csv", "1s,SW1,1,bounce\n1.1s,SW1,0\n1.3s,SW2,1\n1.5s,SW2,0,bounce\n");
  const std::string wave = runnertest::scratch("bounce.vcd");
  const auto run = run_image("pressflag", {"--for", "2s", "--buttons", path, "--vcd", wave});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto vcd = runnertest::read_vcd(slurp(wave));
  ASSERT_TRUE(vcd.valid()) << vcd.problem;
  // Counts the button's changes in the 10 ms from `from_ms` on, the end excluded: 1 is a clean
  // edge, 3 or more a bouncing one.
  auto edges = [&](const char *button, std::uint64_t from_ms) {
    std::size_t n = 0;
    for (const auto &c : vcd.changes.at(button))
      if (c.t >= from_ms * kMs && c.t < (from_ms + 10) * kMs) ++n;
    return n;
  };
  EXPECT_GE(edges("SW1", 1000), 3u);
  EXPECT_EQ(edges("SW1", 1100), 1u);
  EXPECT_EQ(edges("SW2", 1300), 1u);
  EXPECT_GE(edges("SW2", 1500), 3u);
  // The release bounces, but the contact must have settled open 10 ms later.
  EXPECT_EQ(vcd.at("SW2", 1510 * kMs), "0");
}

TEST(ButtonScript, RefusesAScriptThatCannotActWithOneLineBeforeRunning) {
  // `more` holds extra arguments for the runner and `names` the words its message must contain.
  // The run lasts 2 s, which is why a row at exactly 2 s and a release at 2.5 s are refused. In
  // the last case the press at 1200 ms falls inside the script's hold from 1 s to 1.5 s.
  const struct {
    const char *rows;
    std::vector<std::string> more;
    std::string names;
  } cases[] = {
      {"1s,SW1,1\n1.2s,SW1,1\n", {}, "line 2: SW1 is already down"},
      {"1s,SW2,0\n", {}, "line 1: SW2 is not down"},
      {"1s,SW1,1\n0.5s,SW1,0\n", {}, "line 2: the time goes backwards"},
      {"1s,SW3,1\n", {}, "unknown button 'SW3'"},
      {"1s,SW1,high\n", {}, "level 'high'"},
      {"1s,SW1\n", {}, "is not TIME,BUTTON,LEVEL"},
      {"1s,SW1,1,bouncy\n", {}, "'bouncy'"},
      {"soon,SW1,1\n", {}, "'soon"},
      {"time,button,level\n", {}, "holds no rows"},
      {"1s,SW1,1\n1s,SW1,0\n", {}, "released at the instant it is pressed"},
      {"1s,SW1,1\n2.5s,SW1,0\n", {}, "before SW1's release at 2.5 s"},
      {"2s,SW1,1\n", {}, "the run ends at 2 s"},
      {"1s,SW1,1\n1.5s,SW1,0\n", {"--press", "SW1@1200ms"}, "SW1 is still held from --buttons"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{"--for", "2s", "--buttons", script("bad.csv", c.rows)};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto run = run_image("pressflag", args);
    EXPECT_EQ(run.status, 2) << c.rows;
    EXPECT_TRUE(run.events.empty()) << c.rows;
    // Exactly one line: the first problem is reported once, with no usage text or follow-up
    // messages.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find(c.names), std::string::npos) << c.rows << run.errors;
  }
  // "/" exists but is a directory, and must get the same answer as a path that does not exist.
  for (const std::string missing : {"/nonexistent/presses.csv", "/"}) {
    const auto run = run_image("pressflag", {"--buttons", missing});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("is not a file"), std::string::npos) << run.errors;
  }
}

}  // namespace
