// Register access: the only place where firmware touches an address.
//
// On the target each function is one volatile load or store. In a host build
// they are calls into the virtual board's bus (seam/host_calls.h).
#pragma once

#include <stdint.h>

#ifdef KX_HOST
#include "seam/host_calls.h"
#endif

namespace hw {

#ifdef KX_HOST
inline uint32_t read32(uint32_t addr) { return kx_bus_read(addr, 4); }
inline void write32(uint32_t addr, uint32_t value) { kx_bus_write(addr, value, 4); }
inline uint16_t read16(uint32_t addr) { return static_cast<uint16_t>(kx_bus_read(addr, 2)); }
inline void write16(uint32_t addr, uint16_t value) { kx_bus_write(addr, value, 2); }
inline uint8_t read8(uint32_t addr) { return static_cast<uint8_t>(kx_bus_read(addr, 1)); }
inline void write8(uint32_t addr, uint8_t value) { kx_bus_write(addr, value, 1); }
#else
inline uint32_t read32(uint32_t addr) { return *reinterpret_cast<volatile uint32_t *>(addr); }
inline void write32(uint32_t addr, uint32_t value) { *reinterpret_cast<volatile uint32_t *>(addr) = value; }
inline uint16_t read16(uint32_t addr) { return *reinterpret_cast<volatile uint16_t *>(addr); }
inline void write16(uint32_t addr, uint16_t value) { *reinterpret_cast<volatile uint16_t *>(addr) = value; }
inline uint8_t read8(uint32_t addr) { return *reinterpret_cast<volatile uint8_t *>(addr); }
inline void write8(uint32_t addr, uint8_t value) { *reinterpret_cast<volatile uint8_t *>(addr) = value; }
#endif

// Busy-waits on a register: poll the word at addr while its bits under mask
// read `value`. The counted form polls at most max_polls times and returns
// the polls left, max_polls less the polls that read `value`: 0 when it gave
// up, else the wait ended on a change. On the target they are the plain
// loops below; on the host the board runs the same polls, letting those that
// cannot see a change pass at once.
#ifdef KX_HOST
inline void wait_while(uint32_t addr, uint32_t mask, uint32_t value) { kx_bus_wait_while(addr, mask, value); }
inline uint32_t wait_while(uint32_t addr, uint32_t mask, uint32_t value, uint32_t max_polls) {
  return kx_bus_wait_while_counted(addr, mask, value, max_polls);
}
#else
inline void wait_while(uint32_t addr, uint32_t mask, uint32_t value) {
  while ((read32(addr) & mask) == value) {
  }
}
inline uint32_t wait_while(uint32_t addr, uint32_t mask, uint32_t value, uint32_t max_polls) {
  for (; max_polls > 0; max_polls--) {
    if ((read32(addr) & mask) != value) break;
  }
  return max_polls;
}
#endif

}  // namespace hw
