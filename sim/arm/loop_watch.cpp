#include "sim/arm/loop_watch.h"

#include <algorithm>

namespace sim {

// The registers of `which` read at a first look are the head's from now.
void LoopWatch::keep_head_registers(std::uint32_t which, const std::array<std::uint32_t, kRegCount> &regs) {
  for (unsigned i = 0; i < kCoreRegCount; ++i)
    if (which & kCoreBits[i]) head_regs_[i] = regs[i];
  if (which & reg_bits::kFp) std::copy(regs.begin() + kCoreRegCount, regs.end(), head_regs_.begin() + kCoreRegCount);
}

// True when this visit of a head not being watched is one to pass over.
bool LoopWatch::skipped_for_backoff(std::uint32_t addr, std::uint32_t prev) {
  // A loop of one block entered again (not from itself) is watched at
  // once: skipping such a loop is running it, the pass's one boundary
  // being its head, so how often it is watched changes nothing else.
  if (addr == head_ && single_ && prev != addr) backoff_ = 0, backoff_next_ = 1;
  if (addr == head_ && backoff_ > 0) {
    --backoff_;
    return true;
  }
  if (addr != head_) backoff_next_ = 1;
  head_ = addr;
  return false;
}

LoopWatch::Verdict LoopWatch::at_head(std::uint32_t addr, std::uint32_t prev, Time now, Registers &source,
                                      Time next_event) {
  if (state_ != kNone && addr != head_) {
    if (blocks_ <= kMaxBlocks) return {};  // inside the pass of the loop being watched
    forget();
  }
  if (state_ == kNone && skipped_for_backoff(addr, prev)) return {};
  // Cheap tests first: a pass that changed memory or a core register is
  // not looked at further. A register no block of the pass may write is
  // as it was at the head. A head not watched yet reads the registers
  // passes write (kFirstLook); a pass that may write the others (an MSR, a
  // floating-point instruction), unread at its head, makes its end a first
  // look again, which reads them.
  const bool watched = state_ != kNone;
  const std::uint32_t which = watched ? writes_ : kFirstLook;
  std::array<std::uint32_t, kRegCount> regs;
  bool same = watched && changes_ == head_changes_ && blocks_ <= kMaxBlocks;
  if (same || !watched) {
    source.read_core(which, regs.data());
    for (unsigned i = 0; same && i < kCoreRegCount; ++i)
      same = !(which & head_read_ & kCoreBits[i]) || regs[i] == head_regs_[i];
  }
  if (same && (which & reg_bits::kFp)) {
    source.read_fp(regs.data() + kCoreRegCount);
    same = !(head_read_ & reg_bits::kFp) ||
           std::equal(regs.begin() + kCoreRegCount, regs.end(), head_regs_.begin() + kCoreRegCount);
  }
  const bool unread = same && (which & ~head_read_);
  if (unread) same = false;
  const bool first = !watched || unread;
  const bool entered_again = single_ && prev != addr;
  if (watched) single_ = blocks_ == 1 && prev == addr;
  Verdict verdict;
  if (!same) {
    if (!first) {
      // Not a loop that changes nothing: look at this head again later
      // (a one-block loop entered again: at once, as above).
      backoff_ = entered_again ? 0 : backoff_next_;
      backoff_next_ = entered_again ? 1 : std::min(backoff_next_ * 2, kMaxBackoff);
      state_ = kNone;
      return {};
    }
    state_ = kFirstPass;
  } else if (state_ == kFirstPass || read_hash_ != head_hash_) {
    // One pass changed nothing; the next one must read the same again.
    state_ = kEqualPass;
    period_ = now - head_time_;
    head_hash_ = read_hash_;
  } else if (period_ > 0 && head_next_event_ > now) {
    // The head met again with no block run since (the engine stopped at
    // its start and goes on from it): the pass is the one before.
    verdict = {period_, device_reads_ != head_device_reads_, blocks_ ? blocks_ : pass_blocks_, steady_};
  }
  if (blocks_) pass_blocks_ = blocks_;
  // (A pass that changed nothing left the registers as head_regs_ holds them.)
  if (first) {
    head_read_ = watched ? head_read_ | which : which;
    keep_head_registers(which, regs);
  }
  head_changes_ = changes_;
  head_device_reads_ = device_reads_;
  head_time_ = now;
  head_next_event_ = next_event;
  read_hash_ = 0;
  steady_ = kNever;
  blocks_ = 0;
  writes_ = 0;
  return verdict;
}

}  // namespace sim
