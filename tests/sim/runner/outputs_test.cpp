// The outputs: checked before anything is written, complete whatever ends
// the run, write errors reported, and a waveform streamed in constant
// memory with every signal defined from time 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "tests/sim/runner/child.h"
#include "tests/sim/runner/scratch.h"
#include "tests/sim/runner/vcd.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;
using runnertest::Child;

std::string slurp(const std::string &path) { return kxtest::detail::slurp(path); }
void spit(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// ---- paths checked before any file is touched ------------------------------

struct PathCase {
  const char *name;
  std::vector<std::string> args;  // KEEP: an existing file, NEW: a path that does not exist yet
  const char *names;              // what the one line must mention
};

class OutputPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPaths, AreRefusedBeforeAnyFileIsTruncatedOrLeftBehind) {
  const std::string keep = runnertest::scratch("keep.txt"), fresh = runnertest::scratch("fresh.out");
  spit(keep, "data\n");
  std::remove(fresh.c_str());
  std::vector<std::string> args{"--for", "100ms"};
  for (std::string a : GetParam().args) {
    if (a == "KEEP") a = keep;
    if (a == "KEEP2") a = runnertest::scratch_dir() + "/./keep.txt";
    if (a == "NEW") a = fresh;
    args.push_back(a);
  }
  const auto run = run_image("blinkrepeat", args);
  EXPECT_EQ(run.status, 2) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_NE(run.errors.find(GetParam().names), std::string::npos) << run.errors;
  EXPECT_EQ(slurp(keep), "data\n");
  EXPECT_FALSE(exists(fresh)) << "a file created for the run stays behind";
  EXPECT_TRUE(run.events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPaths,
    ::testing::Values(
        PathCase{"BadVcdAfterAKeptConsole", {"--console", "KEEP", "--vcd", "/nonexistent/x.vcd"}, "/nonexistent/x.vcd"},
        PathCase{"BadConsoleBeforeAKeptVcd", {"--console", "/nonexistent/c", "--vcd", "KEEP"}, "/nonexistent/c"},
        PathCase{"BadVcdAfterANewConsole", {"--console", "NEW", "--vcd", "/nonexistent/x.vcd"}, "/nonexistent/x.vcd"},
        PathCase{"SameFileForConsoleAndVcd", {"--console", "KEEP", "--vcd", "KEEP"}, "same file"},
        PathCase{"SameFileByTwoSpellings", {"--console", "KEEP", "--vcd", "KEEP2"}, "same file"},
        PathCase{"SameNewFileTwice", {"--console", "NEW", "--vcd", "NEW"}, "same file"},
        PathCase{"MissingImageOfTheArmCore",
                 {"--core", "arm", "--elf", "/nonexistent/x.elf", "--console", "KEEP", "--vcd", "NEW"},
                 "/nonexistent/x.elf"}),
    [](const auto &info) { return info.param.name; });

// ---- write errors -----------------------------------------------------------

struct FullCase {
  const char *name;
  std::vector<std::string> args;
};

class WriteErrors : public ::testing::TestWithParam<FullCase> {};

TEST_P(WriteErrors, AreReportedWithTheirOwnStatus) {
  std::vector<std::string> args{"--for", "200ms"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const auto run = run_image("tickstrobe", args);
  EXPECT_EQ(run.status, 5) << run.errors;
  EXPECT_NE(run.errors.find("/dev/full"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteErrors,
                         ::testing::Values(FullCase{"Trace", {"--trace", "/dev/full"}},
                                           FullCase{"Console", {"--console", "/dev/full"}},
                                           FullCase{"Vcd", {"--vcd", "/dev/full"}}),
                         [](const auto &info) { return info.param.name; });

TEST(WriteErrors, OfTheViewAreReportedToo) {
  Child run("tickstrobe", {"--for", "200ms"}, runnertest::Stdout::kFull);
  EXPECT_EQ(run.finish(), 5) << run.errors();
  EXPECT_NE(run.errors().find("standard output"), std::string::npos) << run.errors();
}

// A long run into a full disk stops soon after the first failed write, not
// at its end, and its other outputs end there.
TEST(WriteErrors, StopTheRun) {
  const std::string trace = runnertest::scratch("before-full.jsonl");
  Child run("twinduty", {"--quiet", "--for", "100s", "--trace", trace, "--vcd", "/dev/full"});
  EXPECT_EQ(run.finish(), 5) << run.errors();
  const auto events = kxtest::read_trace(trace);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().ev, "end");
  EXPECT_LT(events.back().t, 1'000'000'000u);
}

// ---- the waveform -------------------------------------------------------------

TEST(Vcd, DeclaresEveryPinWithItsValueAtTimeZeroAndMatchesTheTrace) {
  const std::string path = runnertest::scratch("all.vcd");
  const auto run = run_image("twinduty", {"--for", "300ms", "--vcd", path});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto vcd = runnertest::read_vcd(slurp(path));
  ASSERT_TRUE(vcd.valid()) << vcd.problem;
  // All fifteen ports' pins, driven or not: nothing drives a pin at reset.
  for (const char port : std::string("ABCDEFGHJKLMNPQ"))
    for (char pin = '0'; pin <= '7'; ++pin) {
      const std::string name{'P', port, pin};
      ASSERT_EQ(vcd.type.count(name), 1u) << name;
      EXPECT_EQ(vcd.at(name, 0), "z") << name;
    }
  EXPECT_EQ(vcd.type.count("PI0"), 0u);
  // Replayed, the waveform holds exactly the pin changes of the trace.
  std::map<std::string, std::vector<runnertest::Vcd::Change>> from_trace;
  for (const auto &e : run.of("pin")) from_trace[e.pin].push_back({e.t, std::to_string(e.level)});
  ASSERT_GE(from_trace["PL4"].size(), 10u) << "the PWM output runs";
  for (const auto &[name, changes] : vcd.changes) {
    if (name[0] != 'P') continue;
    std::vector<runnertest::Vcd::Change> after_zero(changes.begin() + 1, changes.end());
    const auto &expected = from_trace[name];
    ASSERT_EQ(after_zero.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(after_zero[i].t, expected[i].t) << name << " #" << i;
      EXPECT_EQ(after_zero[i].value, expected[i].value) << name << " #" << i;
    }
  }
  EXPECT_EQ(vcd.last_stamp, 300'000'000u);
}

// The waveform goes to the file as the run goes: the process's memory does
// not grow with the length of the run.
TEST(Vcd, IsWrittenInConstantMemory) {
  const std::string path = runnertest::scratch("long.vcd");
  Child plain("twinduty", {"--quiet", "--for", "10s"});
  ASSERT_EQ(plain.finish(), 0) << plain.errors();
  Child waveform("twinduty", {"--quiet", "--for", "10s", "--vcd", path});
  ASSERT_EQ(waveform.finish(), 0) << waveform.errors();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 10'000'000) << "the run makes a large waveform";
  EXPECT_LT(waveform.max_rss_kb() - plain.max_rss_kb(), 4096)
      << "peak memory, kB: " << waveform.max_rss_kb() << " with the waveform, " << plain.max_rss_kb() << " without";
  std::remove(path.c_str());
}

// ---- the console, whether or not the pins are recorded -----------------------
// With a trace or a waveform every edge of the console's TX pin is
// recorded; without, the pin carries whole characters. The console file and
// the view must not tell the two apart.

class ConsoleRecorded : public ::testing::TestWithParam<const char *> {};

TEST_P(ConsoleRecorded, IsTheSameWithAndWithoutTheEdgesOfItsPin) {
  const std::string image = GetParam();
  const std::string plain = runnertest::scratch(image + "-plain.con"),
                    traced = runnertest::scratch(image + "-traced.con");
  const std::string trace = runnertest::scratch(image + ".jsonl"), vcd = runnertest::scratch(image + ".vcd");
  Child without(image, {"--for", "1s", "--console", plain});
  ASSERT_EQ(without.finish(), 0) << without.errors();
  Child with(image, {"--for", "1s", "--console", traced, "--trace", trace, "--vcd", vcd});
  ASSERT_EQ(with.finish(), 0) << with.errors();
  ASSERT_FALSE(slurp(plain).empty());
  EXPECT_EQ(slurp(plain), slurp(traced));
  EXPECT_EQ(without.output(), with.output());
  // The trace has the same bytes, and the pin's edges that carried them.
  std::string bytes;
  std::size_t pa1 = 0;
  for (const auto &e : kxtest::read_trace(trace)) {
    if (e.ev == "uart") bytes += static_cast<char>(e.byte);
    pa1 += e.ev == "pin" && e.pin == "PA1";
  }
  EXPECT_EQ(bytes, slurp(plain));
  EXPECT_GE(pa1, 2 * bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Images, ConsoleRecorded, ::testing::Values("pacedsample", "twinduty"));

// ---- an interrupted run ---------------------------------------------------------

struct InterruptCase {
  const char *name;
  const char *image;
  std::vector<std::string> args;
  int signal;
};

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, ClosesEveryOutputAtTheTimeReached) {
  const std::string dir = runnertest::scratch_dir();
  const std::string trace = dir + "/int.jsonl", vcd_path = dir + "/int.vcd", console = dir + "/int.con";
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--trace", trace, "--vcd", vcd_path, "--console", console});
  Child run(GetParam().image, args);
  // Until the run is well under way.
  ASSERT_TRUE(run.wait_for("LEDs:", 30)) << run.output();
  usleep(300'000);
  run.signal(GetParam().signal);
  const int status = run.finish();
  EXPECT_FALSE(run.signalled());
  EXPECT_EQ(status, 128 + GetParam().signal) << run.errors();
  // The trace: whole lines, and the end at the time reached.
  const std::string text = slurp(trace);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const auto events = kxtest::read_trace(trace);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back().ev, "end");
  const std::uint64_t end = events.back().t;
  EXPECT_GT(end, events[events.size() - 2].t);
  // The waveform: valid, up to the same time.
  const auto vcd = runnertest::read_vcd(slurp(vcd_path));
  EXPECT_TRUE(vcd.valid()) << vcd.problem;
  EXPECT_EQ(vcd.last_stamp, end);
  // The console: every byte the trace saw.
  std::string bytes;
  for (const auto &e : events)
    if (e.ev == "uart") bytes += static_cast<char>(e.byte);
  EXPECT_EQ(slurp(console), bytes);
  EXPECT_FALSE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted,
                         ::testing::Values(InterruptCase{"RealtimeByCtrlC", "tickstrobe", {"--realtime"}, SIGINT},
                                           InterruptCase{"LongRunByCtrlC", "twinduty", {"--for", "600s"}, SIGINT},
                                           InterruptCase{"LongRunBySigterm", "twinduty", {"--for", "600s"}, SIGTERM}),
                         [](const auto &info) { return info.param.name; });

}  // namespace
