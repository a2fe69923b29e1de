// What a block of Thumb code costs and holds, decoded once per block of
// flash or ROM code (by halfword address), with the processor's cycle
// counts (instruction_timing.h holds the rules). The block that runs now is
// charged when the next one starts, when it is known whether it branched
// and where to: a taken branch adds its pipeline refill. A divide's
// operand-dependent cycles are added while the block runs.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/arm/instruction_timing.h"

namespace sim {

class BlockTiming {
 public:
  struct Block {
    std::uint16_t size = 0;
    std::uint16_t cycles = 0;
    std::uint8_t flags = 0;
    std::uint8_t refill = 0;   // if its last instruction branches
    std::uint32_t writes = 0;  // the registers it may write (thumb_writes.h)
    // Its last divide, whose quotient its register holds at the block's
    // end (kQuotient | kSigned | the register), at this offset.
    std::uint8_t quotient = 0;
    std::uint16_t divide_at = 0;
  };
  static constexpr std::uint8_t kMasks = 1;     // an MSR or CPS: the masks may change
  static constexpr std::uint8_t kSelfLoop = 2;  // a branch to itself: the processor stopped
  static constexpr std::uint8_t kFloat = 4;     // a floating-point (coprocessor) instruction
  static constexpr std::uint8_t kSleep = 8;     // a WFI or WFE
  static constexpr std::uint8_t kEvent = 16;    // an SEV
  static constexpr std::uint8_t kStore = 32;    // an instruction that may write memory
  static constexpr std::uint8_t kWideHead =
      64;  // starts with a 32-bit instruction at 2 mod 4: a refill to it costs 1 more
  static constexpr std::uint8_t kDivide = 128;  // an SDIV or UDIV

  static constexpr std::uint8_t kQuotient = 0x80, kSigned = 0x40;

  // Code in [flash_base, +flash_size) and [rom_base, +rom_size) is kept
  // decoded; other code (in SRAM) is decoded at every visit.
  BlockTiming(std::uint32_t flash_base, std::uint32_t flash_size, std::uint32_t rom_base, std::uint32_t rom_size);

  // The block of `size` bytes at addr, whose bytes are at code (none: read
  // as zeros).
  const Block &block(std::uint32_t addr, std::uint32_t size, const std::uint8_t *code);
  // The same, if it is kept decoded already (the common case); else null.
  const Block *cached(std::uint32_t addr, std::uint32_t size) const {
    const Block *b = nullptr;
    if ((addr - flash_base_) / 2 < flash_.size())
      b = &flash_[(addr - flash_base_) / 2];
    else if ((addr - rom_base_) / 2 < rom_.size())
      b = &rom_[(addr - rom_base_) / 2];
    return b && b->size == size ? b : nullptr;
  }
  // The code changed (a debugger wrote it).
  void forget_code();

  // The block that runs now.
  void start(std::uint32_t addr, const Block &b) {
    pending_cycles_ = b.cycles, pending_start_ = addr, pending_end_ = addr + b.size, pending_flags_ = b.flags;
    pending_refill_ = b.refill, pending_quotient_ = b.quotient, pending_divide_at_ = b.divide_at;
  }
  // Cycles the running block takes beyond its decoded ones (a divide's;
  // fewer: a first instruction that pipelines with one stepped before).
  void add_cycles(int n) { pending_extra_ += n; }
  // Its cycles when the next block, `next`, starts at addr: with the
  // refill if it branched (one cycle where the way is not known).
  std::uint32_t finish_at(std::uint32_t addr, const Block &next) {
    std::uint32_t c = pending_cycles_ + pending_extra_;
    if (pending_cycles_ && addr != pending_end_)
      c += (pending_refill_ ? pending_refill_ : kRefillImmediate) + (next.flags & kWideHead ? 1 : 0);
    pending_cycles_ = 0, pending_extra_ = 0;
    return c;
  }
  // Its cycles, where it ran to its end or stopped inside (an SVC, say).
  std::uint32_t finish() {
    const std::uint32_t c = pending_cycles_ + pending_extra_;
    pending_cycles_ = 0, pending_extra_ = 0;
    return c;
  }
  // The cycles the running block has taken before its instruction at pc,
  // whose bytes from the block's start are at code.
  std::uint32_t cycles_before(std::uint32_t pc, const std::uint8_t *code) const;
  std::uint32_t running_start() const { return pending_start_; }
  // The running block's divide whose quotient is read at its end (0: none),
  // and where it is.
  std::uint8_t running_quotient() const { return pending_cycles_ ? pending_quotient_ : 0; }
  std::uint32_t running_divide() const { return pending_start_ + pending_divide_at_; }
  // A new run of the engine: nothing runs yet.
  void clear() { pending_cycles_ = 0, pending_extra_ = 0, pending_flags_ = 0; }
  bool running() const { return pending_cycles_ != 0; }
  std::uint32_t running_end() const { return pending_end_; }
  std::uint8_t running_flags() const { return pending_flags_; }

 private:
  std::uint32_t flash_base_, rom_base_;
  std::vector<Block> flash_, rom_;  // by halfword
  Block other_;
  std::uint32_t pending_cycles_ = 0;  // the block that runs now, charged at the next boundary
  std::int32_t pending_extra_ = 0;    //   its cycles found at run time
  std::uint32_t pending_start_ = 0;
  std::uint32_t pending_end_ = 0;   // where it falls through
  std::uint8_t pending_flags_ = 0;  // and what it holds
  std::uint8_t pending_refill_ = 0, pending_quotient_ = 0;
  std::uint16_t pending_divide_at_ = 0;
};

}  // namespace sim
