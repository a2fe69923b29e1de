// What a block of Thumb code costs and holds, decoded once per block of
// flash or ROM code (by halfword address), with the simple cycle model:
// one cycle an instruction, two a load or store, one more for a taken
// branch. The block that runs now is charged when the next one starts,
// when it is known whether it branched.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// The first halfword of a 32-bit instruction.
inline bool is_32bit(std::uint16_t first) { return (first & 0xE000) == 0xE000 && (first & 0x1800) != 0; }
std::uint32_t instruction_cycles(std::uint16_t first);

class BlockTiming {
 public:
  struct Block {
    std::uint16_t size = 0;
    std::uint16_t cycles = 0;
    std::uint8_t flags = 0;
    std::uint32_t writes = 0;  // the registers it may write (thumb_writes.h)
  };
  static constexpr std::uint8_t kMasks = 1;     // an MSR or CPS: the masks may change
  static constexpr std::uint8_t kSelfLoop = 2;  // a branch to itself: the processor stopped
  static constexpr std::uint8_t kFloat = 4;     // a floating-point (coprocessor) instruction
  static constexpr std::uint8_t kSleep = 8;     // a WFI or WFE
  static constexpr std::uint8_t kEvent = 16;    // an SEV
  static constexpr std::uint8_t kStore = 32;    // an instruction that may write memory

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
    pending_cycles_ = b.cycles, pending_end_ = addr + b.size, pending_flags_ = b.flags;
  }
  // Its cycles when the next block starts at next: one more if it branched.
  std::uint32_t finish_at(std::uint32_t next) {
    const std::uint32_t c = pending_cycles_ && next != pending_end_ ? pending_cycles_ + 1 : pending_cycles_;
    pending_cycles_ = 0;
    return c;
  }
  // Its cycles, where it ran to its end or stopped inside (an SVC, say).
  std::uint32_t finish() {
    const std::uint32_t c = pending_cycles_;
    pending_cycles_ = 0;
    return c;
  }
  // A new run of the engine: nothing runs yet.
  void clear() { pending_cycles_ = 0, pending_flags_ = 0; }
  bool running() const { return pending_cycles_ != 0; }
  std::uint32_t running_end() const { return pending_end_; }
  std::uint8_t running_flags() const { return pending_flags_; }

 private:
  std::uint32_t flash_base_, rom_base_;
  std::vector<Block> flash_, rom_;  // by halfword
  Block other_;
  std::uint32_t pending_cycles_ = 0;  // the block that runs now, charged at the next boundary
  std::uint32_t pending_end_ = 0;     // where it falls through
  std::uint8_t pending_flags_ = 0;    // and what it holds
};

}  // namespace sim
