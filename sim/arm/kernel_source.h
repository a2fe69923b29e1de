// The kernel's probes on the arm core, taken from outside the exact image:
// nothing in its code changes. A public kernel function is entered when a
// block starts at its address (r0-r3 and the two words at the stack pointer
// are its arguments) and returns when a block starts at the return address
// its entry held in LR, with the stack pointer it was called with (r0 is
// the result). Matching the stack pointer keeps a call apart from others
// that return to the same place: each task has its own stack, and a
// handler's calls lie below whatever it interrupted on the main stack. A
// tail call returns with the call it ended, at the same block. A timer's
// callback is watched once its timer exists, and reported when it runs for
// that timer. The core reports exception entry and return itself (it does
// them); the recorder reads the rest from memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/elf_image.h"
#include "sim/kernel_view/kernel_events.h"

namespace sim {

class ArmCore;

// The image's memory as the recorder reads it: flash and SRAM as they
// stand, no device (a read has no side effect), and the handlers' names
// from the image's symbols.
class ArmKernelMemory : public kview::KernelMemory {
 public:
  explicit ArmKernelMemory(ArmCore &core) : core_(core) {}
  bool read(kview::Address addr, void *out, std::size_t n) override;
  unsigned pointer_bytes() const override { return 4; }
  kview::Address descriptor() override;
  std::string handler_name(unsigned number) override;
  std::string variable_holding(kview::Address handle) override;

 private:
  ArmCore &core_;
  std::optional<std::vector<ElfImage::Symbol>> variables_;  // the words in SRAM, read when first asked
};

class ArmKernelSource {
 public:
  // The registers a marked block is looked at with.
  struct Registers {
    std::uint32_t r0, r1, r2, r3, sp, lr;
  };

  // Finds the kernel's functions in the core's image.
  ArmKernelSource(const ArmCore &core, kview::KernelProbe &probe);

  // Whether a block at addr is a watched entry or a pending return: the one
  // test made for every block.
  bool marked(std::uint32_t addr) const {
    const std::uint32_t i = addr / 2;
    return i < marks_.size() && marks_[i] != 0;
  }
  // Whether a marked block is a watched entry (its arguments wanted), not
  // only pending returns (r0 and sp).
  bool entry(std::uint32_t addr) const { return marks_[addr / 2] & kEntry; }
  // A marked block is about to run (it may be seen again if an exception
  // is taken at its boundary first: that sight reports nothing more).
  // True if it reported a call or a return.
  bool block(Time t, std::uint32_t addr, const Registers &r);

  void exception_entered(Time t, unsigned n, bool tail_chained) { probe_.exception_entered(t, n, tail_chained); }
  void exception_returned(Time t, unsigned n) { probe_.exception_returned(t, n); }

 private:
  // A call that has not returned yet.
  struct Open {
    std::uint32_t ret, sp;
    kview::KernelCall call;
    std::uint32_t callback;  // of a timer being created
  };
  static constexpr std::uint8_t kEntry = 1;    // in marks_: bit 0 an entry,
  static constexpr std::uint8_t kReturn = 2;   // the rest pending returns
  static constexpr std::size_t kMaxOpen = 64;  // more would be calls that never return

  void mark_entry(std::uint32_t addr, kview::KernelCall call);
  void mark_return(std::uint32_t addr, int delta);
  bool returned(Time t, std::uint32_t addr, const Registers &r);
  bool entered(Time t, std::uint32_t addr, const Registers &r);
  std::uint32_t word(std::uint32_t addr) const;

  const ArmCore &core_;
  kview::KernelProbe &probe_;
  std::vector<std::uint8_t> marks_;                                   // by halfword of flash
  std::vector<std::pair<std::uint32_t, kview::KernelCall>> entries_;  // by address
  std::vector<Open> open_;
  // Timers' callbacks: the callback's address and the handle it runs for.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> callbacks_;
};

}  // namespace sim
