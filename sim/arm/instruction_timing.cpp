/*
 * Finds the cost of a Thumb instruction by matching masks on its halfwords. instruction_cost()
 * hands the state left by the previous instruction to narrow() or wide(), which build the result
 * with a few small helpers; what they do not recognise costs one cycle. Only single() opens the
 * state for pipelining, so any other instruction closes it. Instructions must be passed in program
 * order, with a fresh PipelineState for each block. A divide is only flagged here, since its extra
 * steps depend on run-time values.
 */
#include "sim/arm/instruction_timing.h"

#include <bit>

namespace sim {

namespace {

constexpr int kPc = 15, kSp = 13, kNone = -1;

// A single load or store: 2 cycles, or 1 when it pipelines with the one
// before (see the header).
InstructionCost single(bool load, int rt, int rn, int rm, bool register_offset, const PipelineState &before,
                       PipelineState &after) {
  InstructionCost c;
  // The kNone test is needed: after a store, loaded is kNone, and so is rm when there is no index
  // register, so the two would compare equal. After LDR r1,[r0], LDR r2,[r1] costs 2 and LDR
  // r2,[r3] costs 1.
  const bool depends = before.loaded != kNone && (rn == before.loaded || rm == before.loaded);
  c.cycles = before.open && !depends ? 1 : 2;
  // Returns with the state still closed, so nothing pipelines after a load of the PC.
  if (load && rt == kPc) {
    c.refill = kRefillRegister;
    return c;
  }
  after.open = load || !register_offset;
  after.loaded = load ? rt : kNone;
  return c;
}

InstructionCost multiple(unsigned registers, bool loads_pc) {
  InstructionCost c;
  c.cycles = static_cast<std::uint8_t>(1 + registers);
  if (loads_pc) c.refill = kRefillRegister;
  return c;
}

InstructionCost branch(std::uint8_t refill) {
  InstructionCost c;
  c.refill = refill;
  return c;
}

InstructionCost cycles(std::uint8_t n) {
  InstructionCost c;
  c.cycles = n;
  return c;
}

InstructionCost narrow(std::uint16_t hw1, const PipelineState &before, PipelineState &after) {
  if ((hw1 & 0xF800) == 0x4800) return single(true, (hw1 >> 8) & 7, kPc, kNone, false, before, after);
  if ((hw1 & 0xF000) == 0x5000) {  // register offset: STR, STRH, STRB, then the loads
    const bool load = ((hw1 >> 9) & 7) >= 3;
    return single(load, hw1 & 7, (hw1 >> 3) & 7, (hw1 >> 6) & 7, true, before, after);
  }
  // Immediate offsets of words, bytes and halfwords; bit 11 marks a load in all three.
  if (hw1 >= 0x6000 && hw1 < 0x9000) return single(hw1 & 0x0800, hw1 & 7, (hw1 >> 3) & 7, kNone, false, before, after);
  if ((hw1 & 0xF000) == 0x9000) return single(hw1 & 0x0800, (hw1 >> 8) & 7, kSp, kNone, false, before, after);
  // Bit 8 adds LR to a PUSH or PC to a POP. POP {r4, pc} is 0xBD10: two registers, so 3 cycles,
  // and a refill of 2.
  if ((hw1 & 0xF600) == 0xB400) return multiple(std::popcount(hw1 & 0x1FFu), (hw1 & 0x0900) == 0x0900);  // PUSH, POP
  if ((hw1 & 0xF000) == 0xC000) return multiple(std::popcount(hw1 & 0xFFu), false);                      // STM, LDM
  if ((hw1 & 0xFF00) == 0x4700) return branch(kRefillRegister);                                          // BX, BLX
  // The mask lets through ADD and MOV but not CMP. Bit 7 is the top bit of the destination: 0x4687
  // (MOV pc, r0) gives 8 | 7 = 15.
  if ((hw1 & 0xFD00) == 0x4400 && ((hw1 >> 4 & 8) | (hw1 & 7)) == kPc) return branch(kRefillRegister);   // ADD, MOV PC
  // Conditions 0xE and 0xF are excluded: those encodings are UDF and SVC, not branches.
  if ((hw1 & 0xF000) == 0xD000 && ((hw1 >> 8) & 0xE) != 0xE) return branch(kRefillImmediate);            // B<cond>
  if ((hw1 & 0xF800) == 0xE000 || (hw1 & 0xF500) == 0xB100) return branch(kRefillImmediate);             // B, CB{N}Z
  // A zero low nibble is a hint such as NOP, which falls through to one cycle.
  if ((hw1 & 0xFF00) == 0xBF00 && (hw1 & 0xF)) return cycles(before.started && !before.wide ? 0 : 1);    // IT
  return {};
}

InstructionCost floating_point(std::uint16_t hw1, std::uint16_t hw2) {
  if (((hw2 >> 8) & 0xE) != 0xA) return {};        // another coprocessor
  // Must come before the VLDM test, whose mask also matches 0xEC4x.
  if ((hw1 & 0xFFE0) == 0xEC40) return cycles(2);  // VMOV of two core registers
  if ((hw1 & 0xFF20) == 0xED00) return cycles(2);  // VLDR, VSTR
  // The low byte of hw2 already counts words, not registers: VPUSH {d8} holds 2 and costs 3.
  if ((hw1 & 0xFE00) == 0xEC00 || (hw1 & 0xFE00) == 0xED00)
    return multiple(hw2 & 0xFF, false);                     // VLDM, VSTM, VPUSH, VPOP
  if ((hw1 & 0xFF00) != 0xEE00 || (hw2 & 0x10)) return {};  // VMOV to or from a core register, VMRS, VMSR
  // 0xB drops bit 6, which belongs to the destination register number, so 0xEE80 and 0xEEC0 are
  // both VDIV.
  switch ((hw1 >> 4) & 0xB) {
    case 0x0:  // VMLA, VMLS
    case 0x1:  // VNMLA, VNMLS
    case 0x9:  // VFNMA, VFNMS
    case 0xA:  // VFMA, VFMS
      return cycles(3);
    case 0x8: return cycles(14);                                                 // VDIV
    case 0xB: return cycles((hw1 & 0xF) == 1 && (hw2 & 0xC0) == 0xC0 ? 14 : 1);  // VSQRT; the rest
    default: return {};                                                          // VMUL, VNMUL, VADD, VSUB
  }
}

InstructionCost wide(std::uint16_t hw1, std::uint16_t hw2, const PipelineState &before, PipelineState &after) {
  if ((hw1 & 0xFE40) == 0xE800) {  // LDM, STM (IA, DB)
    const unsigned op = (hw1 >> 7) & 3;
    if (op == 1 || op == 2) return multiple(std::popcount(hw2 & 0xDFFFu), (hw1 & 0x10) && (hw2 & 0x8000));
    return {};
  }
  if ((hw1 & 0xFE40) == 0xE840) {
    // Either bit set means LDRD or STRD; with both clear, only the table branches and the
    // exclusives remain.
    if (hw1 & 0x0120) return cycles(3);                          // LDRD, STRD
    if ((hw1 & 0xFFF0) == 0xE8D0 && (hw2 & 0xFFE0) == 0xF000) {  // TBB, TBH
      InstructionCost c = cycles(2);
      c.refill = kRefillRegister;
      return c;
    }
    return cycles(2);  // the exclusives
  }
  if ((hw1 & 0xFE00) == 0xF800) {
    const bool load = hw1 & 0x10;
    const int rn = hw1 & 0xF;
    // Otherwise the low bits of hw2 belong to an immediate and must not be taken for a register.
    // 0xF851 0x2003 is LDR.W r2,[r1,r3].
    const bool register_offset = (hw1 & 0x0080) == 0 && rn != kPc && (hw2 & 0x0FC0) == 0;
    return single(load, hw2 >> 12, rn, register_offset ? hw2 & 0xF : kNone, register_offset, before, after);
  }
  if ((hw1 & 0xEC00) == 0xEC00) return floating_point(hw1, hw2);
  if ((hw1 & 0xFF80) == 0xFB00) {  // MUL, MLA, MLS and the 16-bit multiplies
    const unsigned op1 = (hw1 >> 4) & 7, op2 = (hw2 >> 4) & 3;
    // A top nibble of 15 in hw2 means no addend: 0xFB01 0x3002 is MLA and costs 2, 0xFB01 0xF002
    // is MUL and costs 1.
    return cycles(op1 == 0 && ((op2 == 0 && (hw2 >> 12) != kPc) || op2 == 1) ? 2 : 1);
  }
  if (is_divide(hw1, hw2)) {
    InstructionCost c = cycles(2);
    c.divide = true;
    return c;
  }
  if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0x8000)) {
    if (hw2 & 0x5000) return branch(kRefillImmediate);                          // B.W, BL
    // Conditions 0xE and 0xF hold system instructions here, ISB among them.
    if (((hw1 >> 6) & 0xE) != 0xE) return branch(kRefillImmediate);             // B<cond>.W
    if ((hw1 & 0xFFF0) == 0xF3B0 && ((hw2 >> 4) & 0xF) == 6) return cycles(2);  // ISB
  }
  return {};
}

}  // namespace

InstructionCost instruction_cost(std::uint16_t hw1, std::uint16_t hw2, PipelineState &state) {
  const PipelineState before = state;
  // Cleared before decoding, because the helpers set open and loaded only when the next
  // instruction may pipeline.
  state = PipelineState{};
  const bool is_wide = is_32bit(hw1);
  const InstructionCost c = is_wide ? wide(hw1, hw2, before, state) : narrow(hw1, before, state);
  state.wide = is_wide;
  state.started = true;
  return c;
}

std::uint32_t divide_steps(std::uint32_t dividend, std::uint32_t divisor, bool is_signed) {
  if (is_signed) {
    // Unsigned negation also gives the right magnitude for 0x80000000. For -100 / 7 the quotient
    // is 14, which takes 2 steps.
    if (dividend & 0x80000000u) dividend = 0 - dividend;
    if (divisor & 0x80000000u) divisor = 0 - divisor;
  }
  return divisor == 0 ? 0 : quotient_steps(dividend / divisor, false);
}

std::uint32_t quotient_steps(std::uint32_t quotient, bool is_signed) {
  if (is_signed && (quotient & 0x80000000u)) quotient = 0 - quotient;
  // Rounds bits * 10 / 32 up: quotient 0 gives 0, 14 (4 bits) gives 71 / 32 = 2, and 32 bits give
  // 10.
  return (static_cast<std::uint32_t>(std::bit_width(quotient)) * 10 + 31) / 32;
}

}  // namespace sim
