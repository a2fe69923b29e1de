// Every image runs without a diagnostic of the board: no access to a gated
// or unmodelled register, no kernel call from too urgent an interrupt, and no
// stop, for a few seconds with both buttons pressed.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

class CleanRun : public ::testing::TestWithParam<const char *> {};

TEST_P(CleanRun, NoDiagnosticAndNoStop) {
  const auto run = kxtest::run_image(GetParam(), {"--for", "3s", "--press", "SW1@1s", "--press", "SW2@2s"});
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const auto &d : run.of("diag")) ADD_FAILURE() << d.t << " ns: " << d.text;
  for (const auto &h : run.of("halt")) ADD_FAILURE() << h.t << " ns: stopped in " << h.where;
  EXPECT_EQ(run.events.back().ev, "end");
}

INSTANTIATE_TEST_SUITE_P(Images, CleanRun, ::testing::Values("blinkrepeat", "pressflag", "tickstrobe"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
