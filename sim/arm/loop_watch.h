// The watch for a loop that changes nothing. A loop whose pass comes back
// to its head with every register as it was, no store made and the
// same values read from the devices cannot do anything else until an
// event changes what it reads: the core may let time jump to the next
// event, in whole passes. Heads are taken at backward branches; a head
// that did not repeat is looked at again after a growing number of
// visits, so that busy code pays little.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "sim/arm/thumb_writes.h"
#include "sim/core/time.h"

namespace sim {

class LoopWatch {
 public:
  // The registers a pass must leave as they were: the core's, then the
  // floating-point ones. The core's are r0-r12, SP, LR, xPSR, MSP, PSP and
  // CONTROL, each with its bit in reg_bits.
  static constexpr unsigned kCoreRegCount = 19, kRegCount = 52;
  // The registers a head not watched yet reads: those passes write. The
  // others (CONTROL, the banked stack pointers, the floating-point ones)
  // are read when a pass may write them.
  static constexpr std::uint32_t kFirstLook = reg_bits::kAll & ~(reg_bits::kSpecial | reg_bits::kFp);
  static constexpr std::array<std::uint32_t, kCoreRegCount> kCoreBits = {1u << 0,
                                                                         1u << 1,
                                                                         1u << 2,
                                                                         1u << 3,
                                                                         1u << 4,
                                                                         1u << 5,
                                                                         1u << 6,
                                                                         1u << 7,
                                                                         1u << 8,
                                                                         1u << 9,
                                                                         1u << 10,
                                                                         1u << 11,
                                                                         1u << 12,
                                                                         reg_bits::kSp,
                                                                         reg_bits::kLr,
                                                                         reg_bits::kPsr,
                                                                         reg_bits::kSpecial,
                                                                         reg_bits::kSpecial,
                                                                         reg_bits::kSpecial};
  // Blocks a loop may have to be watched; longer ones are not idle loops.
  static constexpr unsigned kMaxBlocks = 16;
  static constexpr unsigned kMaxBackoff = 256;

  // Where the registers come from, read only when the cheap tests pass
  // (each read costs a call into the engine), and only those a pass may
  // have written.
  class Registers {
   public:
    // The core registers of `which` (reg_bits) into their places of the
    // kCoreRegCount words at out; the others are left as they are.
    virtual void read_core(std::uint32_t which, std::uint32_t *out) = 0;
    virtual void read_fp(std::uint32_t *out) = 0;  // the other words
   protected:
    ~Registers() = default;
  };

  // What a pass found when its head was reached again.
  struct Verdict {
    Time period = 0;             // of a pass that is a fixed point; 0: not one
    bool reads_devices = false;  // the pass reads a device
    unsigned blocks = 0;         // the blocks the pass ran
    Time steady = kNever;        // from then on its reads may read otherwise without an event
  };

  // What the pass does: a block that may store, a write to a device or
  // anything else that changes what a pass sees, and a read of a device with the value it read and until when
  // the device keeps that value unless an event changes it
  // (Device::steady_until).
  void changed() { ++changes_; }
  void read_device(std::uint32_t addr, std::uint32_t value, Time steady = kNever) {
    ++device_reads_;
    read_hash_ = (read_hash_ ^ (static_cast<std::uint64_t>(addr) << 32 | value)) * 0x100000001B3ull;
    steady_ = std::min(steady_, steady);
  }
  // A loop is being watched: its reads' steady times are wanted.
  bool watching() const { return state_ != kNone; }

  // A block starts at addr at the time now, with the next event at
  // next_event. Returns whether the pass that ends there is a fixed point,
  // and of which period: never a pass in which an event came, which may
  // have changed what it read after it read it.
  Verdict block_starts(std::uint32_t addr, Time now, Registers &regs, Time next_event = kNever) {
    const std::uint32_t prev = prev_;
    prev_ = addr;
    if (addr <= prev || addr == head_) return at_head(addr, prev, now, regs, next_event);
    return {};
  }
  // The block just started runs (it was not cut off at its start); it
  // may write the registers of `writes` (reg_bits).
  void block_runs(std::uint32_t writes = reg_bits::kAll) {
    if (state_) ++blocks_;
    writes_ |= writes;
  }
  // The engine starts a new run: no block ran before the next.
  void restart() { prev_ = 0; }
  // Something outside a pass happened (an exception, a debugger).
  void forget() { state_ = kNone, backoff_ = 0; }

 private:
  enum State { kNone, kFirstPass, kEqualPass };
  Verdict at_head(std::uint32_t addr, std::uint32_t prev, Time now, Registers &regs, Time next_event);
  bool skipped_for_backoff(std::uint32_t addr, std::uint32_t prev);
  void keep_head_registers(std::uint32_t which, const std::array<std::uint32_t, kRegCount> &regs);

  std::uint32_t prev_ = 0;  // the block before this one in the engine's run
  std::uint32_t head_ = 0;
  State state_ = kNone;
  bool single_ = false;  // the head's last pass was one block
  unsigned backoff_ = 0, backoff_next_ = 1, blocks_ = 0;
  unsigned pass_blocks_ = 0;        // of the last pass that ran any
  std::uint32_t writes_ = 0;        // the registers the blocks since the head may write
  std::uint64_t changes_ = 0;       // blocks that may store, accesses that write a device
  std::uint64_t read_hash_ = 0;     // of the device reads since the head
  Time steady_ = kNever;            //   and the earliest time one may read otherwise
  std::uint64_t device_reads_ = 0;  // accesses that read a device
  std::uint64_t head_changes_ = 0, head_hash_ = 0, head_device_reads_ = 0;
  Time head_time_ = 0, period_ = 0;
  Time head_next_event_ = kNever;
  std::array<std::uint32_t, kRegCount> head_regs_{};
  std::uint32_t head_read_ = 0;  // the registers head_regs_ holds (reg_bits)
};

}  // namespace sim
