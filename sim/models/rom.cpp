/*
 * Lets firmware call host functions through emulated ROM tables. add() stores each routine and
 * puts its id in a group's slot; read() turns that id into an invented code address, and lookup(),
 * hooked into the machine, turns the address back into the host pointer. read() and lookup() must
 * keep the same address formula.
 */
#include "sim/models/rom.h"

#include <cstdio>

#include "sim/machine/host_core.h"

namespace sim {

namespace {
void missing_routine() {
  HostCore &core = HostCore::active();
  core.machine().report("call of a ROM address that holds no routine");
  for (;;) core.stop_here("missing ROM routine");
}
}  // namespace

Rom::Rom(Machine &machine) : machine_(machine) {
  machine.bus().map(kBase, kSize, *this, "ROM");
  machine.rom_lookup = [this](std::uint32_t addr) { return lookup(addr); };
}

void Rom::add(std::uint32_t group_word, std::uint32_t slot, void *routine, std::string name) {
  Group *group = nullptr;
  for (Group &g : groups_)
    if (g.word == group_word) group = &g;
  // A group's position here fixes the table address read() returns, so existing groups must keep
  // their order.
  if (!group) group = &groups_.emplace_back(Group{group_word, std::vector<std::uint32_t>(ROM_TABLE_SIZE / 4)});
  routines_.push_back({routine, std::move(name)});
  // The size after the push is the new id, which keeps 0 for empty slots; at() throws beyond the
  // table.
  group->slots.at(slot / 4) = static_cast<std::uint32_t>(routines_.size());
}

std::uint32_t Rom::read(std::uint32_t offset, unsigned) {
  const std::uint32_t addr = kBase + offset;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i].word == addr) return ROM_TABLES + static_cast<std::uint32_t>(i) * ROM_TABLE_SIZE;
  }
  if (offset >= kTables && offset < kTables + groups_.size() * ROM_TABLE_SIZE) {
    const Group &g = groups_[(offset - kTables) / ROM_TABLE_SIZE];
    // The third routine, id 3, reads as kBase + 0x8009; lookup() gets index 2 from that.
    const std::uint32_t id = g.slots[(offset - kTables) % ROM_TABLE_SIZE / 4];
    // Routine addresses are odd, as Thumb code addresses are.
    return id == 0 ? 0 : kBase + kRoutines + (id - 1) * 4 + 1;
  }
  char text[64];
  std::snprintf(text, sizeof text, "read of ROM address 0x%08X outside the routine tables", addr);
  machine_.report(text);
  return 0;
}

void Rom::write(std::uint32_t offset, std::uint32_t, unsigned) {
  char text[48];
  std::snprintf(text, sizeof text, "write to ROM address 0x%08X", kBase + offset);
  machine_.report(text);
}

void *Rom::lookup(std::uint32_t addr) {
  // Wraps for lower addresses, hence the explicit lower bound below.
  const std::uint32_t off = addr - (kBase + kRoutines + 1);
  if (addr >= kBase + kRoutines + 1 && off % 4 == 0 && off / 4 < routines_.size()) return routines_[off / 4].host;
  return reinterpret_cast<void *>(&missing_routine);
}

}  // namespace sim
