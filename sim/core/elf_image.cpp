/*
 * Reads a 32-bit ARM ELF file into memory and answers questions about its segments, sections and
 * symbols. The constructor does all the parsing in order: header check, loadable segments,
 * sections, section names, then symbols. It stops at the first failure with problem_ set, and sets
 * ok_ only at its end. Lookups by name use by_name_, which keeps names and addresses as the file
 * has them, while function_at uses functions_, keyed by code address with readable names. Section
 * contents and words are still taken from data_, so the file's bytes stay held.
 */
#include "sim/core/elf_image.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace sim {

namespace {

constexpr std::uint32_t kLoad = 1;         // PT_LOAD
constexpr std::uint32_t kProgBits = 1;     // SHT_PROGBITS
constexpr std::uint32_t kSymbolTable = 2;  // SHT_SYMTAB
constexpr std::uint32_t kAlloc = 2;        // SHF_ALLOC
constexpr unsigned kFunction = 2;          // STT_FUNC
constexpr unsigned kObject = 1;            // STT_OBJECT
constexpr std::uint32_t kArm = 40;         // EM_ARM

}  // namespace

std::string ElfImage::demangle(const std::string &name) {
  int status = 0;
  char *text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  // Names that are not mangled, such as those of C functions, fail here and are returned
  // unchanged.
  if (status != 0 || !text) return name;
  std::string s = text;
  std::free(text);
  // A name of the file's own reads as the file shows it, without the
  // namespace that keeps it there.
  static constexpr std::string_view kAnonymous = "(anonymous namespace)::";
  // This must come before the cut at the first parenthesis, which would otherwise fall inside the
  // namespace's own name: "sim::(anonymous namespace)::tick(int)" becomes "sim::tick(int)" and
  // then "sim::tick".
  for (auto at = s.find(kAnonymous); at != std::string::npos; at = s.find(kAnonymous)) s.erase(at, kAnonymous.size());
  const auto paren = s.find('(');
  return paren == std::string::npos ? s : s.substr(0, paren);
}

// Every read of the file is bounded: a field past its end reads as 0, a
// string as far as the file goes.
std::uint32_t ElfImage::u16(std::size_t o) const { return o + 2 <= data_.size() ? data_[o] | data_[o + 1] << 8 : 0; }

// The top byte is widened to unsigned before its shift, because a value of 0x80 or more shifted by
// 24 does not fit a signed int.
std::uint32_t ElfImage::u32(std::size_t o) const {
  return o + 4 <= data_.size()
             ? data_[o] | data_[o + 1] << 8 | data_[o + 2] << 16 | static_cast<std::uint32_t>(data_[o + 3]) << 24
             : 0;
}

std::string ElfImage::text_at(std::size_t o) const {
  std::string s;
  for (std::size_t c = o; c < data_.size() && data_[c]; ++c) s += static_cast<char>(data_[c]);
  return s;
}

ElfImage::ElfImage(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in || std::filesystem::is_directory(path)) {
    problem_ = "cannot read " + path;
    return;
  }
  // In one read (a stream iterator would take it byte by byte).
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure; clamped to 0 it leaves an empty buffer, which the size check below
  // rejects.
  data_.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char *>(data_.data()), static_cast<std::streamsize>(data_.size()));
  if (!in) data_.clear();
  // An ELF32 header is 52 bytes long, so past this check every header field read below lies inside
  // the file. The bytes after the magic select 32-bit and little-endian. The literal is split
  // because "\x7F" followed directly by E would read as one longer hex escape.
  if (data_.size() < 52 ||
      std::memcmp(data_.data(),
                  "\x7F"
                  "ELF\x01\x01",
                  6) != 0 ||
      u16(0x12) != kArm) {
    problem_ = path + " is not a 32-bit little-endian ARM executable";
    return;
  }
  const std::uint32_t phoff = u32(0x1C), shoff = u32(0x20);
  const std::uint32_t phentsize = u16(0x2A), phnum = u16(0x2C), shentsize = u16(0x2E), shnum = u16(0x30),
                      shstrndx = u16(0x32);
  for (std::uint32_t i = 0; i < phnum; ++i) {
    const std::size_t h = phoff + i * phentsize;
    // A segment with no bytes in the file, such as one that is only zero-filled memory, has
    // nothing to load.
    if (u32(h) != kLoad || u32(h + 0x10) == 0) continue;
    // The address taken is the physical one, where the bytes are loaded, and not the virtual one.
    // For initialised data these differ when startup code copies it from flash to RAM.
    const std::uint32_t offset = u32(h + 4), paddr = u32(h + 0x0C), filesz = u32(h + 0x10);
    // Checked before the copy below, whose iterators would otherwise run past the buffer.
    if (std::size_t{offset} + filesz > data_.size()) {
      problem_ = path + ": a segment lies outside the file";
      return;
    }
    segments_.push_back({paddr, std::vector<std::uint8_t>(data_.begin() + offset, data_.begin() + offset + filesz)});
  }
  if (segments_.empty()) {
    problem_ = path + " has no loadable segment";
    return;
  }
  for (std::uint32_t i = 0; i < shnum; ++i) {
    const std::size_t h = shoff + i * shentsize;
    sections_.push_back({"", u32(h + 0x0C), u32(h + 0x10), u32(h + 0x14), u32(h + 4), u32(h + 8)});
  }
  // Names need a second pass because the section holding them may come anywhere in the table. If
  // its index is out of range, the names stay empty.
  if (shstrndx < sections_.size())
    for (std::uint32_t i = 0; i < shnum; ++i)
      sections_[i].name = text_at(std::size_t{sections_[shstrndx].offset} + u32(shoff + i * shentsize));
  for (std::uint32_t i = 0; i < shnum; ++i) {
    const Section &table = sections_[i];
    if (table.type != kSymbolTable) continue;
    const std::uint32_t link = u32(shoff + i * shentsize + 0x18);
    // A bad link puts the string table at the end of the file, so every name reads as empty and
    // its symbol is skipped.
    const std::size_t strtab = link < sections_.size() ? sections_[link].offset : data_.size();
    const std::size_t start = table.offset, end = start + table.size;
    for (std::size_t s = start; s + 16 <= end && s + 16 <= data_.size(); s += 16) {
      const std::string name = text_at(strtab + u32(s));
      if (name.empty() || name[0] == '$') continue;  // mapping symbols mark code and data, name nothing
      // The low four bits of this byte hold the symbol's type; the high four hold its binding.
      const unsigned type = data_[s + 12] & 0xF;
      Symbol sym{name, u32(s + 4), u32(s + 8), type == kFunction, type == kObject};
      // Stored before the change below, so by_name_ keeps the Thumb bit of a function's address: a
      // value of 0x101 stays 0x101 here and becomes key 0x100 in functions_.
      by_name_.emplace(name, sym);
      if (sym.function) {
        sym.addr &= ~1u;
        sym.name = demangle(name);
        functions_.emplace(sym.addr, sym);
      }
    }
  }
  ok_ = true;
}

const ElfImage::Section *ElfImage::section(const std::string &name) const {
  for (const Section &s : sections_)
    if (s.name == name) return &s;
  return nullptr;
}

bool ElfImage::loaded(const Section &s) { return s.type == kProgBits && (s.flags & kAlloc); }

std::vector<std::uint8_t> ElfImage::contents(const Section &s) const {
  // Sections without loaded bytes in the file, such as zero-filled or debug ones, give an empty
  // result, as does one that runs past the end of the file.
  if (!loaded(s) || std::size_t{s.offset} + s.size > data_.size()) return {};
  return std::vector<std::uint8_t>(data_.begin() + s.offset, data_.begin() + s.offset + s.size);
}

std::optional<std::uint32_t> ElfImage::word_at(std::uint32_t addr) const {
  for (const Section &s : sections_)
    if (loaded(s) && s.addr <= addr && std::uint64_t{addr} + 4 <= std::uint64_t{s.addr} + s.size &&
        std::size_t{s.offset} + (addr - s.addr) + 4 <= data_.size())
      return u32(s.offset + (addr - s.addr));
  return std::nullopt;
}

std::uint32_t ElfImage::symbol(const std::string &name) const {
  auto it = by_name_.find(name);
  // An unknown name and a symbol at address 0 both give 0; find_symbol tells them apart.
  return it == by_name_.end() ? 0 : it->second.addr;
}

std::optional<ElfImage::Symbol> ElfImage::find_symbol(const std::string &name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

std::string ElfImage::function_at(std::uint32_t addr) const {
  // upper_bound finds the first function above addr, so the one before it is the last that starts
  // at or below addr; at begin there is none.
  auto it = functions_.upper_bound(addr);
  if (it == functions_.begin()) return {};
  --it;
  // A function of size 0, as assembly code may leave it, counts as 2 bytes, one short Thumb
  // instruction. One at 0x100 of size 0x20 covers 0x100 to 0x11F, and 0x120 gives an empty name.
  return addr < it->second.addr + std::max<std::uint32_t>(it->second.size, 2) ? it->second.name : std::string();
}

std::vector<ElfImage::Symbol> ElfImage::variables(std::uint32_t bytes) const {
  std::vector<Symbol> found;
  for (const auto &[name, sym] : by_name_)
    if (sym.object && sym.size == bytes) {
      found.push_back(sym);
      found.back().name = demangle(name);
    }
  // Sorted again because demangling changes the names; equal names keep the order they had in
  // by_name_.
  std::stable_sort(found.begin(), found.end(), [](const Symbol &a, const Symbol &b) { return a.name < b.name; });
  return found;
}

}  // namespace sim
