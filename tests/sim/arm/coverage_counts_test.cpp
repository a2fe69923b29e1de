// Coverage's counts on small hand-assembled images: a loop's passes counted
// whether the core runs them or skips them, conditional branches' outcomes
// from the blocks that followed them, and IT blocks' conditional
// instructions counted as they ran or were skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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

// The counts of the IT groups of the code at [0x40, end).
std::map<std::uint32_t, sim::BranchCount> it_counts(sim::test::ArmBoard &b, std::uint32_t end, sim::Time run,
                                                    std::map<std::uint32_t, std::uint64_t> *insts = nullptr) {
  const sim::ThumbCode code(b.core.image());
  sim::BlockCounts counts;
  const auto its = sim::it_instructions(code, 0x40, end);
  counts.watch(sim::it_groups(its));
  b.core.count_blocks(counts);
  b.machine.run_until(run);
  auto ran = sim::instruction_counts(code, counts);
  const auto groups = sim::it_group_counts(counts, ran);
  sim::count_it_instructions(its, groups, ran);
  if (insts) *insts = ran;
  return groups;
}

TEST(CoverageCounts, AnITBlockRunsOrIsSkippedByItsFlagsAndAComparisonInsideStartsANewGroup) {
  // movs r0, #5; loop: subs r0, #1; cmp r0, #2; itt ne; cmpne r0, #3; movne r1, #1;
  // cmp r0, #0; bne loop; b .
  ArmBoard b(flash_image({0x2005, 0x3801, 0x2802, 0xBF1C, 0x2803, 0x2101, 0x2800, 0xD1F8, 0xE7FE}, {}), "kx_cov_it");
  std::map<std::uint32_t, std::uint64_t> insts;
  const auto groups = it_counts(b, 0x52, sim::from_us(100), &insts);
  ASSERT_EQ(groups.size(), 2u);
  // r0 is 4, 3, 2, 1, 0: the comparison runs unless r0 is 2, the move
  // then unless r0 is 3 as well.
  EXPECT_EQ(groups.at(0x48).taken, 4u);
  EXPECT_EQ(groups.at(0x48).not_taken, 1u);
  EXPECT_EQ(groups.at(0x4A).taken, 3u);
  EXPECT_EQ(groups.at(0x4A).not_taken, 2u);
  // Each instruction counted as often as it ran, the IT as its block.
  EXPECT_EQ(insts.at(0x46), 5u);
  EXPECT_EQ(insts.at(0x48), 4u);
  EXPECT_EQ(insts.at(0x4A), 3u);
}

TEST(CoverageCounts, AnITBlocksRunsInASkippedLoopCountAsThePassesRun) {
  // movs r4, #0x20; lsls r4, r4, #24; loop: cmp r3, #0; ite eq; moveq r2, #1; movne r2, #2;
  // str r2, [r4]; b next; .; next: nop; b loop
  const auto image =
      flash_image({0x2420, 0x0624, 0x2B00, 0xBF0C, 0x2201, 0x2202, 0x6022, 0xE000, 0xBF00, 0xBF00, 0xE7F6}, {});
  ArmBoard skipping(image, "kx_cov_it_skip"), by_pass(image, "kx_cov_it_pass");
  by_pass.core.set_step_polls(true);
  std::map<std::uint32_t, std::uint64_t> skipped_insts, run_insts;
  const auto skipped = it_counts(skipping, 0x56, sim::from_ms(1), &skipped_insts),
             run = it_counts(by_pass, 0x56, sim::from_ms(1), &run_insts);
  ASSERT_EQ(skipped_insts.at(0x44), run_insts.at(0x44));
  ASSERT_GT(run_insts.at(0x44), 1000u);
  // One group (the moves set no flags), run on every pass.
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run.at(0x48).taken, run_insts.at(0x44));
  EXPECT_EQ(run.at(0x48).not_taken, 0u);
  EXPECT_EQ(skipped.at(0x48).taken, run.at(0x48).taken);
  EXPECT_EQ(skipped.at(0x48).not_taken, 0u);
  // The else instruction never ran.
  EXPECT_EQ(skipped_insts.at(0x48), skipped_insts.at(0x44));
  EXPECT_EQ(skipped_insts.at(0x4A), 0u);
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

TEST(CoverageCounts, ITInstructionsAndWhatInsideThemMayChangeTheFlags) {
  const struct {
    std::uint16_t hw;
    unsigned length;
  } its[] = {{0xBF08, 1}, {0xBF0C, 2}, {0xBF1C, 2}, {0xBF4B, 4}, {0xBF1F, 4},
             {0xBF00, 0}, {0xBF30, 0}, {0xBFE8, 0}};  // it eq; ite eq; itt ne; itete mi; itttt ne; nop; wfi; it al
  for (const auto &c : its) EXPECT_EQ(sim::it_length(c.hw), c.length) << std::hex << c.hw;
  const struct {
    std::uint16_t hw1, hw2;
    bool sets;
  } insts[] = {
      {0x2803, 0, true},        // cmp r0, #3
      {0x4208, 0, true},        // tst r0, r1
      {0x4288, 0, true},        // cmp r0, r1
      {0x42C8, 0, true},        // cmn r0, r1
      {0x4548, 0, true},        // cmp r8, r9
      {0x2101, 0, false},       // mov r1, #1 (no S inside IT)
      {0x1840, 0, false},       // add r0, r0, r1
      {0x6922, 0, false},       // ldr r2, [r4, #16]
      {0xF8D5, 0x30B0, false},  // ldr.w r3, [r5, #176]
      {0xF843, 0x2024, false},  // str.w r2, [r3, r4, lsl #2]
      {0xF043, 0x4380, false},  // orr.w r3, r3, #0x40000000
      {0xF053, 0x4380, true},   // orrs.w r3, r3, #0x40000000
      {0xF204, 0x5044, false},  // addw r0, r4, #1348
      {0xEB00, 0x0001, false},  // add.w r0, r0, r1
      {0xEB10, 0x0001, true},   // adds.w r0, r0, r1
      {0xEEF1, 0xFA10, true},   // vmrs APSR_nzcv, fpscr
  };
  for (const auto &c : insts) EXPECT_EQ(sim::may_set_flags_in_it(c.hw1, c.hw2), c.sets) << std::hex << c.hw1;
}

}  // namespace
