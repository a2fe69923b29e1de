// The target's stacks on the arm core: a task whose frame jumps past its
// whole stack stops the kernel in the stack-overflow hook, named; and every
// image, pressed and fed analog inputs for seconds, leaves every task and
// the main stack a margin that was never touched (--stacks).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "tests/support/image_lists.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

struct StackLine {
  std::string name;  // "main (MSP)" for the main stack
  unsigned bytes = 0, used = 0, margin = 0;
  bool overflowed = false;
};

// The report's lines: 'stack "NAME": 804 bytes, 100 used, margin 704',
// 'stack main (MSP): ...' or 'stack "NAME": 516 bytes, overflowed'.
std::vector<StackLine> stack_lines(const std::string &output) {
  std::vector<StackLine> lines;
  std::stringstream in(output);
  for (std::string line; std::getline(in, line);) {
    StackLine s;
    std::size_t rest;
    if (line.rfind("stack \"", 0) == 0 && (rest = line.find("\": ", 7)) != std::string::npos) {
      s.name = line.substr(7, rest - 7);
      rest += 3;
    } else if (line.rfind("stack main (MSP): ", 0) == 0) {
      s.name = "main (MSP)";
      rest = 18;
    } else {
      continue;
    }
    const std::string figures = line.substr(rest);
    char end = 0;
    if (std::sscanf(figures.c_str(), "%u bytes, %u used, margin %u%c", &s.bytes, &s.used, &s.margin, &end) == 3) {
      lines.push_back(s);
    } else if (std::sscanf(figures.c_str(), "%u", &s.bytes) == 1 &&
               figures == std::to_string(s.bytes) + " bytes, overflowed") {
      s.overflowed = true;
      lines.push_back(s);
    } else {
      ADD_FAILURE() << "a stack line of no known form: " << line;
    }
  }
  return lines;
}

TEST(ArmStacks, AFrameThatJumpsPastItsStackStopsInTheOverflowHookWithTheTasksName) {
  const auto run = run_image("stackspill", {"--core", "arm", "--for", "1s", "--stacks"});
  EXPECT_EQ(run.status, 3) << run.errors;
  EXPECT_NE(run.errors.find("stopped in vApplicationStackOverflowHook: spill, inside exception 14"), std::string::npos)
      << run.errors;
  const auto halts = run.of("halt");
  ASSERT_EQ(halts.size(), 1u) << run.errors;
  EXPECT_EQ(halts[0].where, "vApplicationStackOverflowHook");
  // At the task's first switch-out, a tick after start-up: nothing the
  // frame wrote below the stack had time to do harm.
  EXPECT_LT(halts[0].t, 5'000'000u);
  EXPECT_TRUE(run.of("diag").empty()) << run.of("diag")[0].text;
  const auto stacks = stack_lines(run.output);
  ASSERT_FALSE(stacks.empty()) << run.output;
  EXPECT_EQ(stacks[0].name, "spill");
  EXPECT_TRUE(stacks[0].overflowed) << run.output;
  for (std::size_t i = 1; i < stacks.size(); ++i) EXPECT_FALSE(stacks[i].overflowed) << stacks[i].name;
}

TEST(ArmStacks, TheHostCoreRefusesToReportStacks) {
  const auto run = run_image("tickstrobe", {"--for", "10ms", "--stacks"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("--stacks: the host core runs the tasks on host stacks"), std::string::npos) << run.errors;
}

class ArmStackMargins : public ::testing::TestWithParam<std::string> {};

TEST_P(ArmStackMargins, EveryTaskAndTheMainStackKeepAnUntouchedMargin) {
  std::vector<std::string> args{"--core", "arm", "--for", "4s", "--stacks"};
  // Presses short and long, bouncing, and every analog input away from its
  // rail; the RGB board has no buttons and no analog inputs.
  if (GetParam() != "huecycle") {
    args.push_back("--bounce");
    for (const char *press :
         {"SW1@500ms", "SW2@1s:300ms", "SW1@1600ms:20ms", "SW2@2200ms", "SW1@2500ms:400ms", "SW2@2700ms"})
      args.insert(args.end(), {"--press", press});
    for (const char *input : {"0=1.2", "1=0.7", "2=3.3", "3=2.05"}) args.insert(args.end(), {"--ain", input});
  }
  const auto run = run_image(GetParam(), args);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto stacks = stack_lines(run.output);
  // At least one task of the image's own, the idle task and the main stack.
  ASSERT_GE(stacks.size(), 3u) << run.output;
  EXPECT_EQ(stacks.back().name, "main (MSP)");
  bool idle = false;
  for (const StackLine &s : stacks) {
    SCOPED_TRACE(s.name);
    idle = idle || s.name == "IDLE";
    EXPECT_FALSE(s.overflowed);
    // A margin of at least the guard words (16 bytes) the switch checks.
    EXPECT_GE(s.margin, 16u);
    EXPECT_EQ(s.used + s.margin, s.bytes);
    // Every task ran, so at least its first frame (17 words) was written;
    // main and the handlers ran on the main stack.
    EXPECT_GE(s.used, 68u);
  }
  EXPECT_TRUE(idle) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Images, ArmStackMargins, ::testing::ValuesIn(kxtest::example_images()),
                         [](const auto &info) { return info.param; });

// The kernel view's table (--kernel-stats): each task's stack column, by
// name ("used/size", "overflowed" or "-"), and the column's heading.
struct KernelTable {
  std::string heading;
  std::map<std::string, std::string> stack;
};

KernelTable kernel_table(const std::string &output) {
  KernelTable table;
  std::stringstream in(output);
  bool rows = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("kernel view: ", 0) == 0) rows = line == "kernel view: tasks";
    if (!rows || line.rfind("  ", 0) != 0) continue;
    if (line.rfind("  task ", 0) == 0) {
      table.heading = line.substr(line.find("longest ready") + 14);
      table.heading.erase(0, table.heading.find_first_not_of(' '));
      continue;
    }
    // A row: the name (maybe of several words), cpu, switches, longest ready (two words), stack.
    std::vector<std::string> words;
    std::stringstream row(line);
    for (std::string w; row >> w;) words.push_back(w);
    if (words.size() < 6) {
      ADD_FAILURE() << "a task row of no known form: " << line;
      continue;
    }
    std::string name = words[0];
    for (std::size_t i = 1; i + 5 < words.size(); ++i) name += " " + words[i];
    table.stack[name] = words.back();
  }
  return table;
}

// "used/size" as two numbers; nothing for any other form.
std::optional<std::pair<unsigned long, unsigned long>> used_of(const std::string &figure) {
  unsigned long used = 0, bytes = 0;
  char end = 0;
  if (std::sscanf(figure.c_str(), "%lu/%lu%c", &used, &bytes, &end) != 2) return std::nullopt;
  return std::pair{used, bytes};
}

}  // namespace

// The table tells each task's stack use as the stack report measures it on
// the arm core, the target's bytes; on the host core the host stack each
// task ran on, in the PC's bytes, and the heading says which.
TEST(ArmStacks, TheKernelTableTellsEachTasksStackUseAsTheReportMeasuresIt) {
  struct Case {
    const char *image, *core;
    int status;
    const char *task;  // a task of known stack size: the words it is made with, and the
    unsigned bytes;    // 4 bytes more that the heap's rounding of its block to 8 leaves
  } cases[] = {{"tickstrobe", "arm", 0, "Timer0A", 200 * 4 + 4},
               {"pacedsample", "arm", 0, "ADC SS0 Int", 712 * 4 + 4},
               {"stackspill", "arm", 3, nullptr, 0},
               {"tickstrobe", "host", 0, "Timer0A", 256 * 1024}};
  for (const Case &c : cases) {
    const bool arm = std::string(c.core) == "arm";
    std::vector<std::string> args = {"--core", c.core, "--for", "1s", "--kernel-stats"};
    if (arm) args.push_back("--stacks");
    const auto run = run_image(c.image, args);
    EXPECT_EQ(run.status, c.status) << c.image << run.errors;
    const KernelTable table = kernel_table(run.output);
    ASSERT_FALSE(table.stack.empty()) << c.image << run.output;
    EXPECT_EQ(table.heading, arm ? "M4 stack used" : "x86-64 stack used") << c.image;
    auto told = table.stack;
    if (!arm) {
      for (const auto &[name, stack] : told) {
        const auto figure = used_of(stack);
        ASSERT_TRUE(figure) << c.image << " " << name << ": " << stack;
        EXPECT_GT(figure->first, 0u) << name;
        EXPECT_LT(figure->first, figure->second) << name;
      }
    } else {
      unsigned matched = 0;
      for (const StackLine &s : stack_lines(run.output)) {
        if (s.name == "main (MSP)" || !told.count(s.name)) continue;  // a task never met before a stop
        ++matched;
        const std::string want = s.overflowed ? "overflowed" : std::to_string(s.used) + "/" + std::to_string(s.bytes);
        EXPECT_EQ(told[s.name], want) << c.image << " " << s.name;
      }
      EXPECT_GT(matched, 0u) << c.image << run.output;
    }
    if (c.task) {
      const auto figure = used_of(told[c.task]);
      ASSERT_TRUE(figure) << c.image << " " << told[c.task];
      EXPECT_EQ(figure->second, c.bytes) << c.image;
      EXPECT_GT(figure->first, 0u) << c.image;
    }
  }
}

// Two tasks alike but for a 6 KB frame the deep one waits below: on each
// core the deep task's figure holds the frame and exceeds the other's by
// most of it, each in its own core's bytes.
TEST(ArmStacks, ATaskWaitingBelowALargeFrameUsesThatMuchMoreStackOnBothCores) {
  constexpr unsigned long kFrame = 6144;
  struct Case {
    const char *core;
    unsigned long deep_bytes, shallow_bytes;  // the stacks' sizes
    unsigned long most;                       // more than any sane use
  } cases[] = {{"arm", 1800 * 4 + 4, 200 * 4 + 4, 1800 * 4}, {"host", 256 * 1024, 256 * 1024, 64 * 1024}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.core);
    const auto run = run_image("stackdepth", {"--core", c.core, "--for", "100ms", "--kernel-stats"});
    ASSERT_EQ(run.status, 0) << run.errors;
    KernelTable table = kernel_table(run.output);
    const auto deep = used_of(table.stack["deep"]), shallow = used_of(table.stack["shallow"]);
    ASSERT_TRUE(deep && shallow) << run.output;
    EXPECT_EQ(deep->second, c.deep_bytes);
    EXPECT_EQ(shallow->second, c.shallow_bytes);
    EXPECT_GT(shallow->first, 0u);
    EXPECT_GE(deep->first, kFrame);
    EXPECT_LT(deep->first, c.most);
    EXPECT_GT(deep->first, shallow->first + kFrame / 2) << run.output;
  }
}
