// What a Thumb instruction may write, for the loop watch, which must know
// whether a pass may have changed memory. Conservative: an encoding that
// may store counts as a store.
#pragma once

#include <cstdint>

namespace sim {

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

}  // namespace sim
