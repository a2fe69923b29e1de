// The loop watch on its own: passes described as the blocks they run, the
// registers at each head and what they did to memory and the devices.
#include "sim/arm/loop_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using sim::LoopWatch;
using sim::Time;

// Registers as the core would hand them over; counts the reads.
struct FakeRegisters : LoopWatch::Registers {
  std::uint32_t r0 = 0, s0 = 0;
  unsigned core_reads = 0, fp_reads = 0;
  std::uint32_t asked = 0;  // the registers of the last read_core
  void read_core(std::uint32_t which, std::uint32_t *out) override {
    ++core_reads;
    asked = which;
    if (which & 1) out[0] = r0;
    for (unsigned i = 1; i < LoopWatch::kCoreRegCount; ++i)
      if (which & LoopWatch::kCoreBits[i]) out[i] = 0;
  }
  void read_fp(std::uint32_t *out) override {
    ++fp_reads;
    for (unsigned i = 0; i < LoopWatch::kRegCount - LoopWatch::kCoreRegCount; ++i) out[i] = i == 1 ? s0 : 0;
  }
};

// One pass of a loop: the blocks it starts, from its head, and what it did.
struct Pass {
  Pass(std::vector<std::uint32_t> blocks, std::uint32_t r0 = 0, std::uint32_t s0 = 0, unsigned changes = 0,
       std::vector<std::uint32_t> reads = {})
      : blocks(std::move(blocks)), r0(r0), s0(s0), changes(changes), reads(std::move(reads)) {}
  std::vector<std::uint32_t> blocks;
  std::uint32_t r0, s0;  // at the head that ends the pass
  unsigned changes;
  std::vector<std::uint32_t> reads;  // values read from a device at 0x40000000
};

struct Case {
  Case(const char *name, std::vector<Pass> passes, std::vector<Time> periods, bool reads_devices = false)
      : name(name), passes(std::move(passes)), periods(std::move(periods)), reads_devices(reads_devices) {}
  const char *name;
  std::vector<Pass> passes;
  // The verdict at the head that ends each pass (its period in cycles; 0:
  // not a fixed point).
  std::vector<Time> periods;
  bool reads_devices;
};

constexpr Time kCycle = 10;

// Runs the passes, a cycle a block, from a head at 0x100 that the first
// pass enters by a branch back from 0x200; returns the verdict at each
// pass's head. The blocks may write the core registers (and, where a pass
// changes s0, every register).
std::vector<LoopWatch::Verdict> run(const std::vector<Pass> &passes, FakeRegisters &regs) {
  LoopWatch w;
  Time now = 0;
  std::vector<LoopWatch::Verdict> verdicts;
  const bool fp = std::any_of(passes.begin(), passes.end(), [](const Pass &p) { return p.s0 != 0; });
  const std::uint32_t writes = fp ? sim::reg_bits::kAll : LoopWatch::kFirstLook;
  w.block_starts(0x200, now, regs);
  w.block_runs(writes);
  for (const Pass &p : passes) {
    bool head = true;
    for (std::uint32_t addr : p.blocks) {
      now += kCycle;
      if (head) {
        regs.r0 = p.r0, regs.s0 = p.s0;
        verdicts.push_back(w.block_starts(addr, now, regs));
      } else {
        w.block_starts(addr, now, regs);
      }
      head = false;
      w.block_runs(writes);
      if (addr == p.blocks.back()) {
        for (unsigned i = 0; i < p.changes; ++i) w.changed();
        for (std::uint32_t v : p.reads) w.read_device(0x40000000, v);
      }
    }
  }
  return verdicts;
}

class LoopWatchPasses : public ::testing::TestWithParam<Case> {};

TEST_P(LoopWatchPasses, AFixedPointIsTwoPassesThatChangeNothingAndReadTheSame) {
  FakeRegisters regs;
  const std::vector<LoopWatch::Verdict> verdicts = run(GetParam().passes, regs);
  ASSERT_EQ(verdicts.size(), GetParam().periods.size());
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    SCOPED_TRACE("pass " + std::to_string(i));
    EXPECT_EQ(verdicts[i].period, GetParam().periods[i] * kCycle);
    if (verdicts[i].period) {
      EXPECT_EQ(verdicts[i].reads_devices, GetParam().reads_devices);
    }
  }
}

const Pass kIdle{{0x100, 0x108}};
const Pass kIdleReads{{0x100, 0x108}, 0, 0, 0, {7}};

INSTANTIATE_TEST_SUITE_P(
    Table, LoopWatchPasses,
    ::testing::Values(
        // Watched at the first head, equal at the second, a fixed point from
        // the third on.
        Case{"IdleLoop", {kIdle, kIdle, kIdle, kIdle}, {0, 0, 2, 2}},
        Case{"OneBlockLoop", {{{0x100}}, {{0x100}}, {{0x100}}}, {0, 0, 1}},
        Case{"ReadsTheSameFromADevice", {kIdleReads, kIdleReads, kIdleReads, kIdleReads}, {0, 0, 2, 2}, true},
        // A read that differs makes the next pass the first equal one again.
        Case{"ReadsSomethingNew",
             {kIdleReads, kIdleReads, {{0x100, 0x108}, 0, 0, 0, {8}}, kIdleReads, kIdleReads, kIdleReads},
             {0, 0, 2, 0, 0, 2},
             true},
        // A register that counts: never a fixed point; the head is looked at
        // again after 1, 2, 4... visits.
        Case{"CountsInARegister",
             {{{0x100, 0x108}, 1}, {{0x100, 0x108}, 2}, {{0x100, 0x108}, 3}, {{0x100, 0x108}, 4}},
             {0, 0, 0, 0}},
        Case{"ChangesAFloatingPointRegister", {kIdle, {{0x100, 0x108}, 0, 1}, kIdle, kIdle}, {0, 0, 0, 0}},
        // A store that changed memory ends the watch.
        Case{"StoresToMemory",
             {{{0x100, 0x108}, 0, 0, 1}, {{0x100, 0x108}, 0, 0, 1}, {{0x100, 0x108}, 0, 0, 1}},
             {0, 0, 0}},
        // A pass of more blocks than an idle loop has is not watched through.
        Case{"TooLongAPass",
             {{{0x100, 0x104, 0x108, 0x10C, 0x110, 0x114, 0x118, 0x11C, 0x120, 0x124, 0x128, 0x12C, 0x130, 0x134, 0x138,
                0x13C, 0x140, 0x144}},
              {{0x100, 0x104, 0x108, 0x10C, 0x110, 0x114, 0x118, 0x11C, 0x120, 0x124, 0x128, 0x12C, 0x130, 0x134, 0x138,
                0x13C, 0x140, 0x144}},
              {{0x100, 0x104, 0x108, 0x10C, 0x110, 0x114, 0x118, 0x11C, 0x120, 0x124, 0x128, 0x12C, 0x130, 0x134, 0x138,
                0x13C, 0x140, 0x144}}},
             {0, 0, 0}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(LoopWatch, ABusyHeadIsReadLessOftenTheLongerItKeepsChanging) {
  FakeRegisters regs;
  std::vector<Pass> passes;
  for (std::uint32_t i = 0; i < 64; ++i) passes.push_back({{0x100, 0x108}, i});
  run(passes, regs);
  // Read at two visits (a first pass, the one that differs), then left
  // alone for 1, 2, 4, 8, 16 visits: 41 visits, then two reads more
  // (against 128 for a watch at every visit).
  EXPECT_EQ(regs.core_reads, 12u);
}

TEST(LoopWatch, ARegisterChangedInThePassIsCaughtBeforeTheFloatingPointOnesAreRead) {
  FakeRegisters regs;
  run({kIdle, {{0x100, 0x108}, 5}}, regs);
  EXPECT_EQ(regs.core_reads, 2u);
  EXPECT_EQ(regs.fp_reads, 0u);
}

// Once a head is watched, only the registers its pass's blocks may write
// are read there, and a change in one of them is still caught.
TEST(LoopWatch, AWatchedHeadReadsOnlyTheRegistersThePassMayWrite) {
  FakeRegisters regs;
  LoopWatch w;
  Time now = 0;
  w.block_starts(0x200, now, regs);
  auto pass = [&](std::uint32_t r0) {
    regs.r0 = r0;
    const LoopWatch::Verdict v = w.block_starts(0x100, now += kCycle, regs);
    w.block_runs(1u << 0);  // a block that may write r0 only
    return v.period;
  };
  pass(0);
  EXPECT_EQ(regs.asked, LoopWatch::kFirstLook) << "a head not watched yet reads those passes write";
  pass(0);
  EXPECT_EQ(regs.asked, 1u);
  EXPECT_EQ(regs.fp_reads, 0u);
  EXPECT_EQ(pass(0), kCycle);
  EXPECT_EQ(pass(1), 0) << "r0 changed";
}

// A pass that may write registers a first look leaves unread (the
// floating-point ones, CONTROL) makes its end a first look again, which
// reads them: such a loop is found a pass later, and a change in them is
// caught.
TEST(LoopWatch, APassThatMayWriteTheFloatingPointRegistersHasThemReadAtItsHead) {
  FakeRegisters regs;
  LoopWatch w;
  Time now = 0;
  w.block_starts(0x200, now, regs);
  auto pass = [&](std::uint32_t s0) {
    regs.s0 = s0;
    const LoopWatch::Verdict v = w.block_starts(0x100, now += kCycle, regs);
    w.block_runs(sim::reg_bits::kAll);
    return v.period;
  };
  EXPECT_EQ(pass(0), 0);
  EXPECT_EQ(regs.fp_reads, 0u);
  EXPECT_EQ(pass(0), 0) << "read at the head only now";
  EXPECT_EQ(regs.fp_reads, 1u);
  EXPECT_EQ(pass(0), 0);
  EXPECT_EQ(pass(0), kCycle);
  EXPECT_EQ(pass(1), 0) << "s0 changed";
}

TEST(LoopWatch, ForgettingStartsTheWatchAgain) {
  FakeRegisters regs;
  LoopWatch w;
  Time now = 0;
  w.block_starts(0x200, now, regs);
  auto pass = [&] {
    LoopWatch::Verdict v = w.block_starts(0x100, now += kCycle, regs);
    w.block_runs(LoopWatch::kFirstLook);
    return v.period;
  };
  pass(), pass();
  EXPECT_EQ(pass(), kCycle);
  w.forget();  // an exception was taken
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(pass(), kCycle);
}

// A one-block loop at 0x100, entered by its first pass() (its head is
// known from then on), that reads a device once a pass: pass() reaches
// the head, tells the next event, then makes the pass's read.
struct OneBlockLoop {
  LoopWatch w;
  FakeRegisters regs;
  Time now = 0;
  LoopWatch::Verdict pass(Time next_event = sim::kNever, Time read_steady = sim::kNever) {
    now += kCycle;
    const LoopWatch::Verdict v = w.block_starts(0x100, now, regs, next_event);
    w.block_runs(LoopWatch::kFirstLook);
    w.read_device(0x40000000, 7, read_steady);
    return v;
  }
};

// An event within a pass may have changed what the pass read after it
// read it: that pass is no fixed point, the next one without an event is.
TEST(LoopWatch, APassInWhichAnEventCameIsNoFixedPoint) {
  OneBlockLoop l;
  l.pass(), l.pass();
  l.pass(l.now + kCycle + kCycle / 2);  // in the pass that this head starts
  EXPECT_EQ(l.pass().period, 0);
  EXPECT_EQ(l.pass().period, kCycle);
}

// The verdict carries the earliest time a read of the pass may read
// otherwise without an event (a device's own change, foreseen).
TEST(LoopWatch, AFixedPointKnowsWhenItsReadsMayChange) {
  OneBlockLoop l;
  l.pass(sim::kNever, 500), l.pass(sim::kNever, 450), l.pass(sim::kNever, 300);
  const LoopWatch::Verdict v = l.pass();
  EXPECT_EQ(v.period, kCycle);
  EXPECT_EQ(v.steady, 300u) << "the steady time of the pass that ended, not of one before";
}

}  // namespace
