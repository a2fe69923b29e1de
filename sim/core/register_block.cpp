/*
 * Words the diagnostics of a register block and passes them through report(), which adds the
 * block's name and drops the text if no report function was given.
 */
#include "sim/core/register_block.h"

#include <cstdio>

#include "sim/core/hex.h"

namespace sim {

void RegisterBlock::report(const std::string &text) const {
  if (report_) report_(name_.empty() ? text : name_ + ": " + text);
}

void RegisterBlock::report_at(const char *what, std::uint32_t offset) const {
  // Room for the longest case: six characters, eight hex digits and the terminator make 15.
  char at[16];
  std::snprintf(at, sizeof at, " at 0x%03X", offset);
  report(what + std::string(at));
}

// Gets the offset before word() rounds it down, so the report names the exact byte address.
void RegisterBlock::narrow_access(std::uint32_t offset, unsigned size, Direction d) const {
  const char *kind = d == kRead ? "read" : "write";
  report(std::to_string(size) + "-byte " + kind + " of " + hex(base_ + offset) + " taken as a word " + kind);
}

void RegisterBlock::unmodelled_read(std::uint32_t addr) const { report("read of unmodelled register " + hex(addr)); }

void RegisterBlock::unmodelled_write(std::uint32_t addr, std::uint32_t value) const {
  report("write of " + hex(value) + " to unmodelled register " + hex(addr));
}

void RegisterBlock::read_only_write(const char *reg, std::uint32_t addr, std::uint32_t value) const {
  report("write of " + hex(value) + " to read-only " + reg + " (" + hex(addr) + ")");
}

}  // namespace sim
