// The few Thumb encodings coverage needs: an instruction's length and the
// conditional branches (B<cond> and CB{N}Z) with their targets.
#pragma once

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

}  // namespace sim
