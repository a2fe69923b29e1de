// Coverage's counts on small hand-assembled images: a loop's passes counted
// whether the core runs them or skips them, and conditional branches'
// outcomes from the blocks that followed them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/arm/coverage_counts.h"
#include "sim/arm/thumb_branch.h"
#include "sim/core/time.h"
#include "tests/sim/arm/arm_image.h"

namespace {

using sim::test::ArmBoard;
using sim::test::flash_image;

// A loop of two blocks that stores r3 in the SRAM's first word, its first
// instruction `first`: adds r3, #0 (the pass changes nothing and the core
// skips passes) or adds r3, #1 (each pass counts itself and runs).
std::vector<std::uint8_t> two_block_loop(std::uint16_t first) {
  // movs r4, #0x20; lsls r4, r4, #24; loop: first; str r3, [r4]; b next; .; next: nop; b loop
  return flash_image({0x2420, 0x0624, first, 0x6023, 0xE000, 0xBF00, 0xBF00, 0xE7F9}, {});
}

std::uint64_t runs_at(const sim::BlockCounts &counts, std::uint32_t addr) {
  std::uint64_t n = 0;
  for (const auto &[edge, e] : counts.edges())
    if (static_cast<std::uint32_t>(edge) == addr) n += e.runs;
  return n;
}

TEST(CoverageCounts, ALoopsSkippedPassesCountAsThePassesRun) {
  ArmBoard counting(two_block_loop(0x3301), "kx_cov_counting"), idle(two_block_loop(0xBF00), "kx_cov_idle");
  sim::BlockCounts by_pass, skipped;
  counting.core.count_blocks(by_pass);
  idle.core.count_blocks(skipped);
  counting.machine.run_until(sim::from_ms(1));
  idle.machine.run_until(sim::from_ms(1));
  // The first pass starts with the block at reset, the others at the head.
  const std::uint32_t passes = counting.sram_word(0);
  ASSERT_GT(passes, 1000u);
  EXPECT_EQ(runs_at(by_pass, 0x40), 1u);
  EXPECT_EQ(runs_at(by_pass, 0x44), passes - 1);
  EXPECT_EQ(idle.sram_word(0), 0u);
  for (const std::uint32_t block : {0x40u, 0x44u, 0x4Cu})
    EXPECT_EQ(runs_at(skipped, block), runs_at(by_pass, block)) << std::hex << block;
  EXPECT_EQ(runs_at(skipped, 0x4A), 0u);
}

TEST(CoverageCounts, ConditionalBranchOutcomesComeFromTheBlocksThatFollow) {
  // movs r0, #5; loop: subs r0, #1; bne loop; cbz r0, end; nop; nop; end: b .
  ArmBoard b(flash_image({0x2005, 0x3801, 0xD1FD, 0xB108, 0xBF00, 0xBF00, 0xE7FE}, {}), "kx_cov_branches");
  sim::BlockCounts counts;
  b.core.count_blocks(counts);
  b.machine.run_until(sim::from_us(100));
  const sim::ThumbCode code(b.core.image());
  const auto branches = sim::branch_counts(code, counts);
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(branches.at(0x44).taken, 4u);  // bne: four times back, once on
  EXPECT_EQ(branches.at(0x44).not_taken, 1u);
  EXPECT_EQ(branches.at(0x46).taken, 1u);  // cbz with r0 zero: always
  EXPECT_EQ(branches.at(0x46).not_taken, 0u);
  const auto insts = sim::instruction_counts(code, counts);
  EXPECT_EQ(insts.at(0x40), 1u);
  EXPECT_EQ(insts.at(0x42), 5u);
  EXPECT_EQ(insts.count(0x48), 0u);  // jumped over
}

struct Encoding {
  std::uint32_t addr;
  std::uint16_t hw1, hw2;
  std::optional<std::uint32_t> target;
};

TEST(CoverageCounts, ConditionalBranchEncodingsAndTheirTargets) {
  const Encoding cases[] = {
      {0x100, 0xD0FE, 0, 0x100},               // beq .
      {0x100, 0xD17F, 0, 0x202},               // bne .+0x102
      {0x100, 0xDE00, 0, std::nullopt},        // udf (cond 0xE): no branch
      {0x100, 0xE7FE, 0, std::nullopt},        // b .: unconditional
      {0x100, 0xB908, 0, 0x106},               // cbnz r0, .+6
      {0x100, 0xB3F8, 0, 0x182},               // cbz r0, .+0x82 (i set)
      {0x1000, 0xF000, 0x807E, 0x1100},        // beq.w .+0x100
      {0x1000, 0xF47F, 0xAFFE, 0x1000},        // bne.w . (backwards, sign bit set)
      {0x1000, 0xF000, 0xB800, std::nullopt},  // b.w: unconditional
  };
  for (const Encoding &c : cases) {
    SCOPED_TRACE(c.hw1);
    EXPECT_EQ(sim::conditional_target(c.addr, c.hw1, c.hw2), c.target);
  }
}

}  // namespace
