// How often each block ran, counted by the edge it was entered by (the
// block that ran before it and its own start): the edges give both the
// lines' counts and the outcomes of the conditional branches that end
// blocks. Cheap enough to count every block of a run; coverage_report.h
// turns the counts into lines, functions and branches at the end.
//
// An IT block's conditional instructions run or are skipped inside their
// block: the first of each group that decides together is counted on its
// own, each time it runs (the core calls executed()).
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sim {

class BlockCounts {
 public:
  struct Entry {
    std::uint64_t runs = 0;
    std::uint32_t size = 0;  // of the block entered
  };
  // (previous block's start) << 32 | (this block's start); 0 before a
  // block that follows no block of the same thread of execution.
  using Edges = std::unordered_map<std::uint64_t, Entry>;

  // The block at addr, of size bytes, runs.
  void ran(std::uint32_t addr, std::uint32_t size) {
    Entry &e = edges_[std::uint64_t{prev_} << 32 | addr];
    ++e.runs;
    e.size = size;
    recent_[next_++ % kRecent] = &e;
    prev_ = addr;
  }
  // The last `blocks` blocks that ran (a pass of a loop) ran `passes` more
  // times: the passes a loop skip jumped over.
  void repeat(std::uint64_t passes, unsigned blocks) {
    for (unsigned i = 1; i <= blocks && i <= kRecent && i <= next_; ++i) recent_[(next_ - i) % kRecent]->runs += passes;
    // The instructions counted on their own in those blocks ran as often.
    for (std::uint64_t i = 1; i <= kRecentRuns && i <= runs_; ++i) {
      const Run &r = recent_runs_[(runs_ - i) % kRecentRuns];
      if (r.block + blocks <= next_) break;
      *r.count += passes;
    }
  }

  // The instructions at these addresses are counted each time they run.
  void watch(const std::vector<std::uint32_t> &addrs) {
    for (const std::uint32_t a : addrs) executed_[a];
  }
  const std::unordered_map<std::uint32_t, std::uint64_t> &executed() const { return executed_; }
  // A watched instruction runs (in the block that ran last).
  void executed(std::uint32_t addr) {
    const auto it = executed_.find(addr);
    if (it == executed_.end()) return;
    ++it->second;
    recent_runs_[runs_++ % kRecentRuns] = {next_, &it->second};
  }
  // An exception is entered: its handler follows no block. The block its
  // return goes to follows the one that ran before the entry.
  void interrupted() {
    if (depth_ < kDepth) entered_from_[depth_] = prev_;
    ++depth_;
    prev_ = 0;
  }
  void resumed() {
    if (depth_ > 0) --depth_;
    prev_ = depth_ < kDepth ? entered_from_[depth_] : 0;
  }

  const Edges &edges() const { return edges_; }

 private:
  static constexpr unsigned kRecent = 32;  // more than a skipped pass may hold
  static constexpr unsigned kDepth = 16;   // nested exceptions remembered
  static constexpr unsigned kRecentRuns = 4 * kRecent;
  struct Run {
    std::uint64_t block;  // 1 + the number of the block it ran in
    std::uint64_t *count;
  };
  Edges edges_;
  std::uint32_t prev_ = 0;
  std::uint64_t next_ = 0;
  std::array<Entry *, kRecent> recent_{};
  unsigned depth_ = 0;
  std::array<std::uint32_t, kDepth> entered_from_{};
  std::unordered_map<std::uint32_t, std::uint64_t> executed_;  // by address; its nodes stay put
  std::uint64_t runs_ = 0;
  std::array<Run, kRecentRuns> recent_runs_{};
};

}  // namespace sim
