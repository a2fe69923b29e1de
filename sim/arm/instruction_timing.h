// What one Thumb instruction costs on the Cortex-M4F, in processor cycles,
// with zero-wait memory (no flash wait states are modelled: straight-line
// code fetches one instruction a cycle). The rules, from the processor's
// published instruction timing:
//
//   instruction                                 cycles
//   data processing, shifts, MOV, CMP, MUL        1
//   MLA, MLS                                      2
//   long multiplies (SMULL, UMLAL, ...), DSP      1
//   SDIV, UDIV                                    2 + divide_steps() (2 to 12)
//   IT                                            1; 0 folded after a 16-bit instruction
//   single load or store (LDR, STRB, LDREX, ...)  2; 1 pipelined (below)
//   LDRD, STRD                                    3
//   LDM, STM, PUSH, POP (N registers)             1 + N
//   TBB, TBH                                      2, and the refill
//   B, BL, CBZ, CBNZ, B<cond>                     1; taken: + 1 refill
//   BX, BLX, and what loads or writes the PC      1 (or the load's); taken: + 2 refill
//   a refill to a 32-bit instruction at an address that is 2 mod 4: + 1
//   DMB, DSB                                      1 (nothing is ever outstanding)
//   ISB                                           2 (a refill of 1)
//   VADD, VSUB, VMUL, VNMUL, VABS, VNEG, VCMP,
//   VCVT, VMOV, VMRS, VMSR                        1
//   VMLA, VMLS, VNMLA, VNMLS, VFMA, VFMS, ...     3
//   VDIV, VSQRT                                   14
//   VLDR, VSTR                                    2
//   VLDM, VSTM, VPUSH, VPOP (N words)             1 + N
//   VMOV of two core registers                    2
//
// Pipelining: a single load or store that directly follows a single load
// or an immediate-offset store in the same block costs 1, unless its
// address uses the register the load before it loaded. Nothing pipelines
// after a register-offset store or a multiple.
//
// Choices where the published timing leaves a range: an instruction that
// an IT block skips costs what it costs when it runs; MSR, MRS and CPS
// cost 1; a load from the PC-relative literal pool pipelines like any
// other. Exception entry, return and tail-chaining are charged by the
// core (sim/cortex/exception_stacking.h).
#pragma once

#include <cstdint>

namespace sim {

// The first halfword of a 32-bit instruction.
inline bool is_32bit(std::uint16_t first) { return (first & 0xE000) == 0xE000 && (first & 0x1800) != 0; }

// Refill cycles of a taken branch, by how the target is found.
constexpr std::uint8_t kRefillImmediate = 1, kRefillRegister = 2;

struct InstructionCost {
  std::uint8_t cycles = 1;
  std::uint8_t refill = 0;  // a branch (or a write of the PC): the refill when it is taken
  bool divide = false;      // SDIV or UDIV: divide_steps() more at run time
};

// What the instruction before leaves for the pipelining of the next.
struct PipelineState {
  bool open = false;     // the previous instruction was a load or store the next may pipeline with
  int loaded = -1;       // the register the previous load loaded (-1: none)
  bool wide = false;     // the previous instruction was 32-bit
  bool started = false;  // an instruction came before in this block
};

// The cost of the instruction whose halfwords are hw1 (and hw2, if it is
// 32-bit), after the instruction that left `state`, which it updates.
InstructionCost instruction_cost(std::uint16_t hw1, std::uint16_t hw2, PipelineState &state);

// The instruction at hw1, hw2 is SDIV or UDIV; signed: SDIV.
inline bool is_divide(std::uint16_t hw1, std::uint16_t hw2, bool *is_signed = nullptr) {
  const bool div = (hw1 & 0xFFD0) == 0xFB90 && (hw2 & 0xF0F0) == 0xF0F0;
  if (div && is_signed) *is_signed = (hw1 & 0x0020) == 0;
  return div;
}

// The divider's early termination: cycles beyond the 2 of a divide, by the
// significant bits of the quotient's magnitude. The published range is 2
// to 12 cycles; the steps between are a choice: 10 spread evenly over the
// 32 quotient bits. A zero divisor (or quotient) ends at once.
std::uint32_t divide_steps(std::uint32_t dividend, std::uint32_t divisor, bool is_signed);
// The same from the quotient the divide wrote (0 for a zero divisor).
std::uint32_t quotient_steps(std::uint32_t quotient, bool is_signed);

}  // namespace sim
