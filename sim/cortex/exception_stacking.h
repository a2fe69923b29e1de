// The word arithmetic of an exception's entry and return on a core that
// stacks its own frames (the instruction-level core): which stack the
// frame goes on, where it lies, what it holds and what CONTROL, the stack
// pointers and LR become. The caller reads and writes the registers and
// the frame's words.
#pragma once

#include <cstdint>

#include "regs/exception_frame.h"

namespace sim {

// Cycles of the exception model with zero-wait memory: stacking and the
// vector fetch, unstacking, a return that tail-chains into the next entry
// (both together), and the extra words of a floating-point frame (stacked
// at entry, or at the lazy save).
constexpr std::uint32_t kEntryCycles = 12, kReturnCycles = 10, kTailChainCycles = 6, kFpFrameCycles = 18;

// The registers an entry saves and the ones that say where it saves them.
struct EntryRegisters {
  std::uint32_t control, msp, psp;
  std::uint32_t frame[FRAME_BASIC_WORDS];  // r0-r3, r12, lr, pc, xpsr: as the frame holds them
};

struct Stacking {
  std::uint32_t frame;  // the frame's address (8-byte aligned)
  bool extended;        // s0-s15 and FPSCR follow the basic words
  std::uint32_t words[FRAME_BASIC_WORDS];
  std::uint32_t control, msp, psp, exc_return;  // the handler's
};

Stacking stack_frame(const EntryRegisters &r);

// Where a return's frame is, from EXC_RETURN and the stack pointers.
inline std::uint32_t frame_address(std::uint32_t exc_return, std::uint32_t msp, std::uint32_t psp) {
  return exc_return & EXC_RETURN_PSP ? psp : msp;
}
inline bool extended_frame(std::uint32_t exc_return) { return !(exc_return & EXC_RETURN_BASIC); }

struct Unstacking {
  std::uint32_t ipsr, control, msp, psp;
  std::uint32_t frame[FRAME_BASIC_WORDS];  // r0-r3, r12, lr, pc, xpsr to restore (pc without bit 0)
};

Unstacking unstack_frame(std::uint32_t exc_return, std::uint32_t control, std::uint32_t msp, std::uint32_t psp,
                         const std::uint32_t (&words)[FRAME_BASIC_WORDS]);

}  // namespace sim
