// What a Thumb instruction may write, for the loop watch: whether a pass
// may have changed memory, and which registers it may have changed, so
// that only those are read at the loop's head. Conservative: an encoding
// that may store counts as a store, and one not known here may write
// every register.
#pragma once

#include <cstdint>

namespace sim {

// The registers, as bits: r0-r12 by number, then these. kSpecial stands
// for CONTROL and both banked stack pointers, which only MSR writes (an
// instruction that writes SP changes the banked pointer in use, which SP
// is); kFp for FPSCR and s0-s31.
namespace reg_bits {
constexpr std::uint32_t kSp = 1u << 13, kLr = 1u << 14, kPsr = 1u << 15, kSpecial = 1u << 16, kFp = 1u << 17;
constexpr std::uint32_t kAll = (1u << 18) - 1;
}  // namespace reg_bits

// True if the instruction whose first halfword is `first` may write memory.
inline bool writes_memory(std::uint16_t first) {
  return (first >= 0x5000 && first < 0x5600) ||  // STR, STRH, STRB (register)
         (first & 0xF800) == 0x6000 ||           // STR (immediate)
         (first & 0xF800) == 0x7000 ||           // STRB (immediate)
         (first & 0xF800) == 0x8000 ||           // STRH (immediate)
         (first & 0xF800) == 0x9000 ||           // STR (SP-relative)
         (first & 0xFE00) == 0xB400 ||           // PUSH
         (first & 0xF800) == 0xC000 ||           // STMIA
         (first & 0xFE10) == 0xE800 ||           // STM, STMDB, STRD, STREX*
         (first & 0xFE10) == 0xF800 ||           // STR, STRB, STRH (wide)
         (first & 0xEE10) == 0xEC00;             // VSTR, VSTM, VPUSH, STC (and MCRR)
}

// The registers the instruction (first halfword, and second for a 32-bit
// one) may write, the PC aside.
std::uint32_t registers_written(std::uint16_t first, std::uint16_t second);

}  // namespace sim
