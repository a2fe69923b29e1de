#include "sim/arm/thumb_writes.h"

#include "sim/arm/thumb_branch.h"

namespace sim {

using namespace reg_bits;

namespace {

// The register of a 4-bit field (r0-r12, SP, LR; the PC is none), and of
// a 3-bit one (r0-r7).
std::uint32_t reg(unsigned n) {
  n &= 15;
  return n == 15 ? 0 : n == 13 ? kSp : 1u << n;
}
std::uint32_t low(unsigned n) { return 1u << (n & 7); }
// A load of the PC may clear the Thumb bit (a fault at the next instruction).
std::uint32_t pc_loaded(bool loaded) { return loaded ? kPsr : 0; }

std::uint32_t narrow_misc(std::uint16_t op) {
  if ((op & 0xFF00) == 0xB000) return kSp;                                        // ADD, SUB SP, #imm
  if ((op & 0xF500) == 0xB100) return 0;                                          // CBZ, CBNZ
  if ((op & 0xFF00) == 0xB200 || (op & 0xFF00) == 0xBA00) return low(op);         // extends, reverses
  if ((op & 0xFE00) == 0xB400) return kSp;                                        // PUSH
  if ((op & 0xFE00) == 0xBC00) return (op & 0xFF) | kSp | pc_loaded(op & 0x100);  // POP
  if ((op & 0xFF00) == 0xBF00) return op & 0x0F ? kPsr : 0;                       // IT (its state), hints
  return kAll;                                                                    // CPS, BKPT, ...
}

std::uint32_t narrow(std::uint16_t op) {
  switch (op >> 12) {
    case 0x0:
    case 0x1: return low(op) | kPsr;  // shifts, ADD, SUB (register, 3-bit immediate)
    case 0x2:
    case 0x3: return low(op >> 8) | kPsr;  // MOV, CMP, ADD, SUB (8-bit immediate)
    case 0x4:
      if ((op & 0xFC00) == 0x4000) return low(op) | kPsr;                              // data processing
      if ((op & 0xFC00) == 0x4400) return reg((op >> 4 & 8) | (op & 7)) | kLr | kPsr;  // ADD, CMP, MOV high, BX, BLX
      return low(op >> 8);                                                             // LDR (literal)
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x8: return low(op);  // loads and stores (register, immediate)
    case 0x9:
    case 0xA: return low(op >> 8);  // LDR, STR (SP-relative); ADR, ADD (SP plus immediate)
    case 0xB: return narrow_misc(op);
    case 0xC: return op & 0x0800 ? (op & 0xFF) | low(op >> 8) : low(op >> 8);  // LDMIA, STMIA
    case 0xD: return (op & 0x0E00) == 0x0E00 ? kAll : 0;                       // UDF, SVC; B<cond>
    case 0xE: return 0;                                                        // B
    default: return kAll;
  }
}

std::uint32_t wide(std::uint16_t hw1, std::uint16_t hw2) {
  if ((hw1 & 0xEC00) == 0xEC00) return kAll;  // coprocessor: floating point
  if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0x8000)) {
    if (hw2 & 0x4000) return kLr;                               // BL, BLX
    if ((hw2 & 0x1000) || ((hw1 >> 6) & 0xE) != 0xE) return 0;  // B
    if ((hw1 & 0xFFE0) == 0xF3E0) return reg(hw2 >> 8);         // MRS
    if (hw1 == 0xF3AF || hw1 == 0xF3BF) return 0;               // hints, barriers
    return kAll;                                                // MSR, ...
  }
  if ((hw1 & 0xFE40) == 0xE800) return (hw2 & 0x7FFF) | reg(hw1) | pc_loaded(hw2 & 0x8000);  // LDM, STM
  if ((hw1 & 0xFE40) == 0xE840) {
    if ((hw1 & 0xFFF0) == 0xE8D0 && (hw2 & 0xFFE0) == 0xF000) return 0;  // TBB, TBH
    return reg(hw2 >> 12) | reg(hw2 >> 8) | reg(hw2) | reg(hw1);         // LDRD, STRD, exclusives
  }
  // Data processing, loads and stores, multiplies: Rd (or RdHi, Rt2) in
  // bits 8-11, Rt (or RdLo) in 12-15, a written-back base in the first
  // halfword's 0-3.
  return reg(hw2 >> 12) | reg(hw2 >> 8) | reg(hw1) | kPsr;
}

}  // namespace

std::uint32_t registers_written(std::uint16_t first, std::uint16_t second) {
  return thumb_wide(first) ? wide(first, second) : narrow(first);
}

}  // namespace sim
