// The on-chip ROM's routine tables. Firmware reads a group pointer word at
// its fixed address, then a routine address at a slot of that group's table,
// and calls it. Here the tables hand out addresses of the board's own host
// implementations of the routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regs/memmap.h"
#include "regs/rom.h"
#include "sim/machine/machine.h"

namespace sim {

class Rom : public Device {
 public:
  static constexpr std::uint32_t kBase = ROM_BASE;
  static constexpr std::uint32_t kSize = ROM_SIZE;

  explicit Rom(Machine &machine);

  // Puts a routine into the table of the group whose pointer word is at
  // group_word, at the byte offset slot.
  void add(std::uint32_t group_word, std::uint32_t slot, void *routine, std::string name);

  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

 private:
  struct Group {
    std::uint32_t word;                // address of the group pointer word
    std::vector<std::uint32_t> slots;  // routine ids + 1 by slot / 4, 0 = empty
  };
  struct Routine {
    void *host;
    std::string name;
  };
  static constexpr std::uint32_t kTables = ROM_TABLES - ROM_BASE;
  // Where the host's routines seem to be: ids in the code area, at odd
  // addresses as Thumb code is.
  static constexpr std::uint32_t kRoutines = 0x8000;
  static_assert(kBase + kRoutines >= ROM_CODE);

  void *lookup(std::uint32_t addr);

  Machine &machine_;
  std::vector<Group> groups_;
  std::vector<Routine> routines_;
};

}  // namespace sim
