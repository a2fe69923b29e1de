// The few Thumb encodings coverage needs: an instruction's length, the
// conditional branches (B<cond> and CB{N}Z) with their targets, and IT
// blocks.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

namespace sim {

inline bool thumb_wide(std::uint16_t first) { return (first >> 11) >= 0x1D; }

// The target of the conditional branch at addr, nothing if it is none.
inline std::optional<std::uint32_t> conditional_target(std::uint32_t addr, std::uint16_t hw1, std::uint16_t hw2) {
  const std::uint32_t pc = addr + 4;
  if ((hw1 & 0xF000) == 0xD000 && ((hw1 >> 8) & 0xF) < 0xE)  // B<cond> T1
    return pc + static_cast<std::uint32_t>(static_cast<std::int8_t>(hw1 & 0xFF)) * 2;
  if ((hw1 & 0xF500) == 0xB100)  // CBZ, CBNZ
    return pc + (((hw1 >> 9) & 1) << 6 | ((hw1 >> 3) & 0x1F) << 1);
  if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0xD000) == 0x8000 && ((hw1 >> 6) & 0xF) < 0xE) {  // B<cond> T3
    const std::uint32_t s = (hw1 >> 10) & 1, j1 = (hw2 >> 13) & 1, j2 = (hw2 >> 11) & 1;
    std::uint32_t imm = s << 20 | j2 << 19 | j1 << 18 | (hw1 & 0x3Fu) << 12 | (hw2 & 0x7FFu) << 1;
    if (s) imm |= 0xFFE00000u;
    return pc + imm;
  }
  return std::nullopt;
}

// How many instructions the IT instruction hw makes conditional; 0 if hw is
// none (a hint such as NOP shares its encoding space) or its condition is
// always true.
inline unsigned it_length(std::uint16_t hw) {
  const unsigned mask = hw & 0xF, cond = (hw >> 4) & 0xF;
  if ((hw & 0xFF00) != 0xBF00 || mask == 0 || cond >= 0xE) return 0;
  return 4 - static_cast<unsigned>(std::countr_zero(mask));
}

// Whether an instruction inside an IT block may change the flags that the
// conditions of the instructions after it read; true where unsure. Inside
// an IT block only the comparisons among the 16-bit instructions set flags.
inline bool may_set_flags_in_it(std::uint16_t hw1, std::uint16_t hw2) {
  if (!thumb_wide(hw1))
    return (hw1 & 0xF800) == 0x2800 ||                                     // CMP imm
           (hw1 & 0xFF00) == 0x4500 ||                                     // CMP high registers
           (hw1 & 0xFFC0) == 0x4200 || (hw1 & 0xFF80) == 0x4280;           // TST; CMP, CMN
  if ((hw1 & 0xFE00) == 0xF800 || (hw1 & 0xFE00) == 0xE800) return false;  // loads and stores
  if ((hw1 & 0xF800) == 0xF000 && !(hw2 & 0x8000)) {
    if (hw1 & 0x0200) return false;  // plain binary immediate: ADDW, MOVW, BFI, ...
    return hw1 & 0x0010;             // modified immediate: its S bit
  }
  if ((hw1 & 0xFE00) == 0xEA00) return hw1 & 0x0010;  // shifted register: its S bit
  return true;
}

}  // namespace sim
