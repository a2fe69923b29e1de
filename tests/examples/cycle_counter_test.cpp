// The core's cycle counter, read by firmware that times itself
// (tests/images/cyclecount): the count it prints is the one the arm core's
// timing rules give its instructions; on the host core, whose time passes
// at bus accesses only, it is the second read's bus cycles.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::on_arm_core;
using kxtest::run_image;

TEST(CycleCounter, TimesALoopAsTheTimingRulesPredict) {
  const auto run = run_image("cyclecount", {"--for", "20ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  constexpr unsigned kPasses = 1000, kBusCycles = 3;
  // From the first read's sample to the second's:
  //   the rest of the first LDR (its bus cycles came before it sampled)  2
  //   each pass that branches back: SUBS 1, BNE 1, the refill 1          3 x 999
  //   the last pass: SUBS 1, BNE not taken 1                               2
  //   the second LDR's bus cycles, before it samples                       3
  const unsigned arm = 2 + 3 * (kPasses - 1) + 2 + kBusCycles;
  const unsigned expected = on_arm_core() ? arm : kBusCycles;
  EXPECT_EQ(run.console(), std::to_string(expected) + " cycles\r\n");
}

}  // namespace
