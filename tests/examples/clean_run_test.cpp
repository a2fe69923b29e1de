// Every image runs without a diagnostic of the board: no access to a gated
// or unmodelled register, no kernel call from too urgent an interrupt, and no
// stop, for over a second with both buttons pressed where the board has them.
#include <gtest/gtest.h>

#include "tests/support/image_lists.h"
#include "tests/support/run_image.h"

namespace {

class CleanRun : public ::testing::TestWithParam<std::string> {};

TEST_P(CleanRun, NoDiagnosticAndNoStop) {
  // huecycle, the RGB board's one image: that board has no buttons to press.
  std::vector<std::string> args{"--for", "1200ms"};
  if (GetParam() != "huecycle") args.insert(args.end(), {"--press", "SW1@400ms", "--press", "SW2@800ms"});
  const auto run = kxtest::run_image(GetParam(), args);
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const auto &d : run.of("diag")) ADD_FAILURE() << d.t << " ns: " << d.text;
  for (const auto &h : run.of("halt")) ADD_FAILURE() << h.t << " ns: stopped in " << h.where;
  EXPECT_EQ(run.events.back().ev, "end");
}

// The images for people; the test images stop or fail by design.
INSTANTIATE_TEST_SUITE_P(Images, CleanRun, ::testing::ValuesIn(kxtest::example_images()),
                         [](const auto &info) { return info.param; });

}  // namespace
