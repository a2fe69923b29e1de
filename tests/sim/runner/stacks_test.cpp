// The target's stacks on the arm core: a task whose frame jumps past its
// whole stack stops the kernel in the stack-overflow hook, named; and every
// image, pressed and fed analog inputs for seconds, leaves every task and
// the main stack a margin that was never touched (--stacks).
#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
