// The two small demonstration images of the boards' models.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

constexpr std::uint64_t kMs = 1'000'000;

TEST(RgbBoard, MixesColoursAtEightyMegahertz) {
  const auto run = run_image("rgbmix", {"--for", "100ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // Colour mask (bit 0 red PF1, bit 1 blue PF2, bit 2 green PF3) in the
  // middle of each 10 ms step after the set-up.
  const std::uint32_t expected[] = {0x1, 0x5, 0x4, 0x6, 0x2, 0x3, 0x7, 0x0};
  const auto first = run.pin("PF1");
  ASSERT_GE(first.size(), 2u);
  const std::uint64_t start = first[1].t;  // red lights: the first colour
  for (unsigned i = 0; i < 8; ++i) {
    const std::uint64_t t = start + i * 10 * kMs + 5 * kMs;
    const std::uint32_t colour = (run.level_at("PF1", t) == 1 ? 1u : 0u) | (run.level_at("PF2", t) == 1 ? 2u : 0u) |
                                 (run.level_at("PF3", t) == 1 ? 4u : 0u);
    EXPECT_EQ(colour, expected[i]) << "step " << i;
  }
  // Ten milliseconds of delay loop a step: only at 80 MHz.
  const auto green = run.pin("PF3");
  ASSERT_GE(green.size(), 2u);
  EXPECT_NEAR(static_cast<double>(green[1].t - start), 10.0 * kMs, 0.01 * kMs);
  ASSERT_EQ(run.of("halt").size(), 1u);
  EXPECT_EQ(run.of("halt")[0].where, kxtest::stop_where("rgbmix: done", "main"));
}

TEST(MainBoard, ConvertsTheFourAnalogInputsTheRunnerSets) {
  const auto run =
      run_image("ainscan", {"--for", "20ms", "--ain", "0=0.5", "--ain", "1=1.0", "--ain", "2=2.0", "--ain", "3=3.3"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // floor(v / 3.3 V * 4096), at most 4095
  EXPECT_EQ(run.console(), "AIN0 620\r\nAIN1 1241\r\nAIN2 2482\r\nAIN3 4095\r\n");
}

TEST(MainBoard, UnsetAnalogInputsReadZero) {
  const auto run = run_image("ainscan", {"--for", "20ms", "--ain", "2=1.65"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console(), "AIN0 0\r\nAIN1 0\r\nAIN2 2048\r\nAIN3 0\r\n");
}

}  // namespace
