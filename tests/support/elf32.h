// A reader for the target's 32-bit little-endian ELF files: sections and
// symbols, and the bytes at a load address.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kxtest {

// Reads a whole ELF file into memory and decodes its section table and symbols once, in the
// constructor; the lookups then work on those tables and on the kept bytes. If the file cannot be
// read or is not of the expected kind, ok() stays false and the tables stay empty, so lookups find
// nothing. Fields are copied in the host's byte order, which therefore has to be little-endian
// like the target's. Pointers from section() last as long as the object.
class Elf32 {
 public:
  struct Section {
    std::string name;
    std::uint32_t addr, offset, size, type, flags;
  };
  struct Symbol {
    std::uint32_t value, size;
  };

  explicit Elf32(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    data_.assign(std::istreambuf_iterator<char>(in), {});
    // 52 bytes is the size of the ELF32 header; the two 01 bytes mean 32-bit and little-endian.
    // The literal is split because E is a hex digit and would be read as part of \x7F.
    if (data_.size() < 52 || std::memcmp(data_.data(),
                                         "\x7F"
                                         "ELF\x01\x01",
                                         6) != 0)
      return;
    const std::uint32_t shoff = u32(0x20);
    const std::uint16_t shentsize = u16(0x2E), shnum = u16(0x30), shstrndx = u16(0x32);
    // Names are stored as offsets into a string section that is itself in this table, so they are
    // kept here and resolved once all sections are read.
    std::vector<std::uint32_t> name_offsets;
    for (unsigned i = 0; i < shnum; ++i) {
      const std::uint32_t h = shoff + i * shentsize;
      name_offsets.push_back(u32(h));
      sections_.push_back({"", u32(h + 0x0C), u32(h + 0x10), u32(h + 0x14), u32(h + 0x04), u32(h + 0x08)});
    }
    const Section &names = sections_.at(shstrndx);
    for (unsigned i = 0; i < shnum; ++i) sections_[i].name = str(names.offset + name_offsets[i]);
    for (unsigned i = 0; i < shnum; ++i) {
      if (sections_[i].type != 2) continue;  // SHT_SYMTAB
      // sh_link of a symbol table is the index of the section with its names.
      const std::uint32_t link = u32(shoff + i * shentsize + 0x18);
      const Section &strtab = sections_.at(link);
      // Symbol entries are 16 bytes; a shorter tail is ignored.
      for (std::uint32_t s = sections_[i].offset; s + 16 <= sections_[i].offset + sections_[i].size; s += 16) {
        const std::string name = str(strtab.offset + u32(s));
        // Unnamed symbols are skipped. When a name repeats, as file-local ones may, the last entry
        // wins.
        if (!name.empty()) symbols_[name] = {u32(s + 4), u32(s + 8)};
      }
    }
    ok_ = true;
  }

  bool ok() const { return ok_; }
  std::optional<Symbol> symbol(const std::string &name) const {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) return std::nullopt;
    return it->second;
  }
  const Section *section(const std::string &name) const {
    for (const Section &s : sections_)
      if (s.name == name) return &s;
    return nullptr;
  }
  const std::vector<Section> &sections() const { return sections_; }
  // Allocated sections with contents: what a loader puts in memory.
  static bool loaded(const Section &s) { return s.type == 1 && (s.flags & 2); }
  std::vector<std::uint8_t> contents(const Section &s) const {
    // Empty for sections without stored bytes, such as .bss, and for ranges past the end of the
    // file.
    if (!loaded(s) || s.offset + s.size > data_.size()) return {};
    return std::vector<std::uint8_t>(data_.begin() + s.offset, data_.begin() + s.offset + s.size);
  }
  // The word stored at an address of an allocated section with contents.
  std::optional<std::uint32_t> word_at(std::uint32_t addr) const {
    constexpr std::uint32_t kProgBits = 1, kAlloc = 2;
    // All four bytes must lie in one section: with addr 0x1000 and size 8, 0x1004 is found and
    // 0x1005 is not.
    for (const Section &s : sections_)
      if (s.type == kProgBits && (s.flags & kAlloc) && s.addr <= addr && addr + 4 <= s.addr + s.size)
        return u32(s.offset + addr - s.addr);
    return std::nullopt;
  }

 private:
  // memcpy because the offset need not be aligned.
  std::uint32_t u32(std::uint32_t off) const {
    std::uint32_t v = 0;
    std::memcpy(&v, data_.data() + off, 4);
    return v;
  }
  std::uint16_t u16(std::uint32_t off) const {
    std::uint16_t v = 0;
    std::memcpy(&v, data_.data() + off, 2);
    return v;
  }
  std::string str(std::uint32_t off) const { return std::string(data_.data() + off); }

  std::vector<char> data_;
  std::vector<Section> sections_;
  std::map<std::string, Symbol> symbols_;
  bool ok_ = false;
};

}  // namespace kxtest
