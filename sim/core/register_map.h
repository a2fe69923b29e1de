// Lookup in a model's register map: a table of entries with an offset each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// The entry of the map at offset, or none: an unmodelled register.
template <class Reg, std::size_t N>
constexpr const Reg *find_register(const Reg (&map)[N], std::uint32_t offset) {
  for (const Reg &r : map)
    if (r.offset == offset) return &r;
  return nullptr;
}

}  // namespace sim
