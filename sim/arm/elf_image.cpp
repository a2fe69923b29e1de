/*
 * Decodes an ELF file once, in the constructor, into load segments and two symbol maps that the
 * lookups then only read. The file is held whole while its headers are picked apart by byte
 * offset. An early return leaves ok_ false with problem_ set, and segments gathered before it stay
 * in place. One map goes from a name as stored to its address, the other from a start address to a
 * function with its demangled name.
 */
#include "sim/arm/elf_image.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sim {

namespace {

std::string demangled(const std::string &name) {
  int status = 0;
  char *text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !text) return name;
  std::string s = text;
  std::free(text);
  // Cutting at the first parenthesis drops the parameters: "sim::f(int)" becomes "sim::f".
  const auto paren = s.find('(');
  return paren == std::string::npos ? s : s.substr(0, paren);
}

}  // namespace

ElfImage::ElfImage(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in || std::filesystem::is_directory(path)) {
    problem_ = "cannot read " + path;
    return;
  }
  const std::vector<std::uint8_t> d{std::istreambuf_iterator<char>(in), {}};
  // Reads past the end of the file give 0 instead of touching memory outside d, so a truncated
  // table decodes as zero fields.
  auto u16 = [&](std::size_t o) -> std::uint32_t { return o + 2 <= d.size() ? d[o] | d[o + 1] << 8 : 0; };
  auto u32 = [&](std::size_t o) -> std::uint32_t {
    return o + 4 <= d.size() ? d[o] | d[o + 1] << 8 | d[o + 2] << 16 | static_cast<std::uint32_t>(d[o + 3]) << 24 : 0;
  };
  if (d.size() < 52 ||
      std::memcmp(d.data(),
                  "\x7F"
                  "ELF\x01\x01",
                  6) != 0 ||
      u16(0x12) != 40) {
    problem_ = path + " is not a 32-bit little-endian ARM executable";
    return;
  }
  const std::uint32_t phoff = u32(0x1C), shoff = u32(0x20);
  const std::uint32_t phentsize = u16(0x2A), phnum = u16(0x2C), shentsize = u16(0x2E), shnum = u16(0x30);
  for (std::uint32_t i = 0; i < phnum; ++i) {
    const std::size_t h = phoff + i * phentsize;
    // A segment with no bytes in the file, such as one of zero-initialised data only, has nothing
    // to load.
    if (u32(h) != 1 /* PT_LOAD */ || u32(h + 0x10) == 0) continue;
    const std::uint32_t offset = u32(h + 4), paddr = u32(h + 0x0C), filesz = u32(h + 0x10);
    if (offset + filesz > d.size()) {
      problem_ = path + ": a segment lies outside the file";
      return;
    }
    segments_.push_back({paddr, std::vector<std::uint8_t>(d.begin() + offset, d.begin() + offset + filesz)});
  }
  for (std::uint32_t i = 0; i < shnum; ++i) {
    const std::size_t h = shoff + i * shentsize;
    if (u32(h + 4) != 2 /* SHT_SYMTAB */) continue;
    const std::size_t strtab = u32(shoff + u32(h + 0x18) * shentsize + 0x10);
    const std::size_t start = u32(h + 0x10), end = start + u32(h + 0x14);
    for (std::size_t s = start; s + 16 <= end && s + 16 <= d.size(); s += 16) {
      std::string name;
      for (std::size_t c = strtab + u32(s); c < d.size() && d[c]; ++c) name += static_cast<char>(d[c]);
      if (name.empty() || name[0] == '$') continue;
      const unsigned type = d[s + 12] & 0xF;
      Symbol sym{name, u32(s + 4), u32(s + 8), type == 2 /* STT_FUNC */};
      // The first symbol of a name wins and keeps its address as stored: a Thumb function at 0x200
      // is found here as 0x201, but in functions_ as 0x200.
      by_name_.emplace(name, sym);
      if (sym.function) {
        sym.addr &= ~1u;
        sym.name = demangled(name);
        functions_.emplace(sym.addr, sym);
      }
    }
  }
  ok_ = true;
}

std::uint32_t ElfImage::symbol(const std::string &name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? 0 : it->second.addr;
}

std::string ElfImage::function_at(std::uint32_t addr) const {
  auto it = functions_.upper_bound(addr);
  if (it == functions_.begin()) return {};
  --it;
  // A symbol of size 0 still covers one halfword: at 0x100 it answers for 0x100 and 0x101, not for
  // 0x102.
  return addr < it->second.addr + std::max<std::uint32_t>(it->second.size, 2) ? it->second.name : std::string();
}

}  // namespace sim
