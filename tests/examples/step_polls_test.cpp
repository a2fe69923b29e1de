// The busy-waits' jumps over polls that cannot see a change leave every
// image's run as it is when each poll is made one by one (--step-polls):
// the same trace byte for byte, so the same console bytes, pin edges at the
// same times, halts and diagnostics, with bouncing presses and analog inputs.
// On the arm core the stepped run makes every pass of every loop the core
// would skip, to the nanosecond.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/image_lists.h"
#include "tests/support/run_image.h"

namespace {

// The line where two traces first part, for the failure message.
std::string first_difference(const std::string &a, const std::string &b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t start = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  auto line = [start](const std::string &s) { return s.substr(start, s.find('\n', start) - start); };
  return "jumping:  " + line(a) + "\nstepping: " + line(b);
}

class StepPolls : public ::testing::TestWithParam<std::string> {};

TEST_P(StepPolls, TraceIsTheSameAsPollingOneByOne) {
  // Every pass run is slow on the arm core (several seconds an image): the
  // images for people there, whose loops the other images share.
  const std::vector<std::string> examples = kxtest::example_images();
  if (kxtest::on_arm_core() && std::find(examples.begin(), examples.end(), GetParam()) == examples.end())
    GTEST_SKIP() << "a variant or test image: its loops are the examples'";
  std::vector<std::string> args{"--for", "1500ms"};
  // The RGB board has no buttons and no analog inputs.
  const bool rgb_board = std::string(KX_RGB_BOARD_IMAGES).find(" " + GetParam() + " ") != std::string::npos;
  if (!rgb_board)
    args.insert(args.end(),
                {"--bounce", "--press", "SW1@300ms", "--press", "SW2@700ms:300ms", "--press", "SW1@1200ms:20ms",
                 "--ain", "0=1.2", "--ain", "1=0.7", "--ain", "2=3.3", "--ain", "3=2.05"});
  const auto jumping = kxtest::run_image(GetParam(), args);
  args.push_back("--step-polls");
  const auto stepping = kxtest::run_image(GetParam(), args);

  EXPECT_EQ(jumping.status, stepping.status) << jumping.errors << stepping.errors;
  ASSERT_FALSE(stepping.events.empty()) << stepping.errors;
  EXPECT_EQ(stepping.events.back().ev, "end");
  EXPECT_TRUE(jumping.trace == stepping.trace) << first_difference(jumping.trace, stepping.trace);
}

// Inputs that change between the polls: a conversion samples the signal at
// its own instant whether or not the polls before it were made.
TEST(StepPolls, SignalsOnTheAnalogInputsLeaveTheTraceAsIt) {
  const std::vector<std::vector<std::string>> cases = {
      {"pacedsample", "--ain", "0=sine:1.65,1.2,37,10"},
      {"voltscan", "--ain", "0=sine:1.65,1.0,62.5", "--ain", "1=triangle:0,3.3,7", "--ain", "2=noise:1.6,0.4,5",
       "--ain", "3=ramp:3.3,0,300ms"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{c.begin() + 1, c.end()};
    args.insert(args.end(), {"--for", "400ms"});
    const auto jumping = kxtest::run_image(c[0], args);
    args.push_back("--step-polls");
    const auto stepping = kxtest::run_image(c[0], args);
    EXPECT_EQ(jumping.status, 0) << jumping.errors;
    EXPECT_EQ(stepping.status, 0) << stepping.errors;
    EXPECT_TRUE(jumping.trace == stepping.trace) << c[0] << "\n" << first_difference(jumping.trace, stepping.trace);
  }
}

INSTANTIATE_TEST_SUITE_P(Images, StepPolls, ::testing::ValuesIn(kxtest::target_images()),
                         [](const auto &info) { return info.param; });

}  // namespace
