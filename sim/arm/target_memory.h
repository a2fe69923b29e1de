// The memories the exact image runs from: flash at 0, the ROM, SRAM, as
// host buffers the engine maps directly. Loads an image's segments into
// them and lays out the ROM's tables from the ROM image's routine list.
#pragma once

#include <cstdint>
#include <string>

#include "regs/memmap.h"
#include "sim/core/elf_image.h"

namespace sim {

// What the engine maps to the bus instead of to these memories: the
// private peripheral bus, the peripherals with their bit-band alias, and
// the SRAM's bit-band alias.
constexpr std::uint32_t kPpbBase = 0xE0000000, kPpbSize = 0x00100000;
constexpr std::uint32_t kPeriphSpan = 0x04000000;
constexpr std::uint32_t kSramAliasSpan = BITBAND_SPAN * 32;

struct ArmMemory {
  std::uint32_t flash_size;  // bytes of flash at 0
  std::uint32_t sram_size;   // bytes of SRAM at 0x20000000
  std::uint32_t rom_part;    // the part's bit in the ROM routine list's part masks
};

class TargetMemory {
 public:
  explicit TargetMemory(const ArmMemory &sizes);
  ~TargetMemory();
  TargetMemory(const TargetMemory &) = delete;
  TargetMemory &operator=(const TargetMemory &) = delete;

  // Copies the image's segments in; false, with problem saying why, if one
  // lies outside the part's memories. `what` names the image in it.
  bool load(const ElfImage &elf, const char *what, std::string &problem);
  // Writes the group pointer words and the group tables for the routines
  // of this part that the ROM image's list names.
  bool lay_out_rom_tables(const ElfImage &rom, std::string &problem);

  const ArmMemory &sizes() const { return sizes_; }
  std::uint8_t *flash() { return flash_; }
  const std::uint8_t *flash() const { return flash_; }
  std::uint8_t *sram() { return sram_; }
  const std::uint8_t *sram() const { return sram_; }
  std::uint8_t *rom() { return rom_; }
  // The n bytes at addr in flash, the ROM or SRAM; null if they are not all
  // in one of them.
  std::uint8_t *at(std::uint32_t addr, std::uint32_t n);
  bool in_sram(std::uint32_t addr, std::uint32_t n) const;

 private:
  ArmMemory sizes_;
  std::uint8_t *flash_, *sram_, *rom_;
};

}  // namespace sim
