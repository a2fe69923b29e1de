/*
 * Holds flash, ROM and SRAM in three host buffers and turns target addresses into pointers inside
 * them. Segments are copied in through that same lookup, so one that no single memory holds whole
 * is refused. The ROM tables are built from the routine list as it stands in the ROM buffer, not
 * in the image object, so the ROM image has to be loaded first. A failure gives its reason but
 * leaves in place what was already written.
 */
#include "sim/arm/target_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "regs/memmap.h"
#include "regs/rom.h"

namespace sim {

namespace {

// The engine maps host memory in whole pages.
std::uint8_t *page_aligned(std::size_t size) {
  // aligned_alloc wants a multiple of the alignment, so 5000 bytes take 8192.
  void *p = std::aligned_alloc(4096, (size + 4095) & ~std::size_t{4095});
  std::memset(p, 0xFF, size);
  return static_cast<std::uint8_t *>(p);
}

}  // namespace

TargetMemory::TargetMemory(const ArmMemory &sizes)
    : sizes_(sizes),
      flash_(page_aligned(sizes.flash_size)),
      sram_(page_aligned(sizes.sram_size)),
      rom_(page_aligned(ROM_SIZE)) {
  std::memset(sram_, 0, sizes_.sram_size);
}

TargetMemory::~TargetMemory() {
  std::free(flash_);
  std::free(sram_);
  std::free(rom_);
}

std::uint8_t *TargetMemory::at(std::uint32_t addr, std::uint32_t n) {
  // The subtraction is unsigned: an address below a base wraps to a huge offset and fails the same
  // test. Comparing n with the room left keeps addr + n from overflowing: 4 bytes starting 2
  // before the end fail, as 4 > 2.
  if (addr - FLASH_BASE < sizes_.flash_size && n <= sizes_.flash_size - (addr - FLASH_BASE))
    return flash_ + (addr - FLASH_BASE);
  if (addr - ROM_BASE < ROM_SIZE && n <= ROM_SIZE - (addr - ROM_BASE)) return rom_ + (addr - ROM_BASE);
  if (in_sram(addr, n)) return sram_ + (addr - SRAM_BASE);
  return nullptr;
}

bool TargetMemory::in_sram(std::uint32_t addr, std::uint32_t n) const {
  return addr - SRAM_BASE < sizes_.sram_size && n <= sizes_.sram_size - (addr - SRAM_BASE);
}

bool TargetMemory::load(const ElfImage &elf, const char *what, std::string &problem) {
  for (const ElfImage::Segment &s : elf.segments()) {
    if (s.bytes.empty()) continue;
    std::uint8_t *dest = at(s.addr, static_cast<std::uint32_t>(s.bytes.size()));
    if (!dest) {
      char text[96];
      std::snprintf(text, sizeof text, "%s has bytes at 0x%08X that no memory of the part holds", what, s.addr);
      problem = text;
      return false;
    }
    std::memcpy(dest, s.bytes.data(), s.bytes.size());
  }
  return true;
}

// The ROM image holds its routines and their list (rom/routines.cpp); the
// group pointer words at their fixed addresses and the group tables they
// point to come from that list, for the routines this part's ROM has.
bool TargetMemory::lay_out_rom_tables(const ElfImage &rom, std::string &problem) {
  const std::uint32_t list = rom.symbol("kx_rom_routines"), count_at = rom.symbol("kx_rom_routine_count");
  constexpr std::uint32_t kEntrySize = 20;  // group word, slot, entry, name, part mask
  if (list - ROM_BASE >= ROM_SIZE || count_at - ROM_BASE >= ROM_SIZE) {
    problem = "the ROM image has no routine list";
    return false;
  }
  for (const ElfImage::Segment &s : rom.segments()) {
    if (s.addr < ROM_CODE && !s.bytes.empty()) {
      problem = "the ROM image has bytes in the ROM's table area";
      return false;
    }
  }
  auto rom32 = [&](std::uint32_t addr) {
    std::uint32_t v;
    std::memcpy(&v, rom_ + (addr - ROM_BASE), 4);
    return v;
  };
  auto put = [&](std::uint32_t addr, std::uint32_t v) { std::memcpy(rom_ + (addr - ROM_BASE), &v, 4); };
  std::vector<std::uint32_t> groups;
  for (std::uint32_t i = 0, n = rom32(count_at); i < n; ++i) {
    const std::uint32_t e = list + i * kEntrySize;
    const std::uint32_t group = rom32(e), slot = rom32(e + 4), entry = rom32(e + 8), parts = rom32(e + 16);
    if (!(parts & sizes_.rom_part)) continue;
    auto found = std::find(groups.begin(), groups.end(), group);
    // A group's place in groups picks its table. A new group is not found, so its place is the
    // count so far: the third one gets ROM_TABLES + 2 * ROM_TABLE_SIZE.
    const std::uint32_t table = ROM_TABLES + static_cast<std::uint32_t>(found - groups.begin()) * ROM_TABLE_SIZE;
    if (table + ROM_TABLE_SIZE > ROM_CODE || group - ROM_BASE >= ROM_TABLES - ROM_BASE || slot >= ROM_TABLE_SIZE) {
      problem = "the ROM routine list does not fit the ROM's table area";
      return false;
    }
    if (found == groups.end()) {
      groups.push_back(group);
      // Slots that no routine fills then read 0 instead of the buffer's 0xFF.
      std::memset(rom_ + (table - ROM_BASE), 0, ROM_TABLE_SIZE);
      put(group, table);
    }
    // The slot is a byte offset into the table, and bit 0 of the entry marks Thumb code.
    put(rom32(group) + slot, entry | 1);
  }
  return true;
}

}  // namespace sim
