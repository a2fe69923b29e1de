// A 32-bit little-endian ARM executable, as the arm core loads it and the
// checks of the built images read it: the bytes of its loadable segments at
// their load addresses, its sections and its symbols.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class ElfImage {
 public:
  struct Segment {
    std::uint32_t addr;  // load address (where the bytes sit at reset)
    std::vector<std::uint8_t> bytes;
  };
  struct Section {
    std::string name;
    std::uint32_t addr, offset, size, type, flags;
  };
  struct Symbol {
    std::string name;
    std::uint32_t addr, size;
    bool function;
    bool object = false;  // a variable
  };

  // Reads a file; ok() tells whether it was an executable of that kind.
  explicit ElfImage(const std::string &path);

  bool ok() const { return ok_; }
  const std::string &problem() const { return problem_; }
  const std::vector<Segment> &segments() const { return segments_; }
  const std::vector<Section> &sections() const { return sections_; }

  // The section of that name, nullptr if there is none.
  const Section *section(const std::string &name) const;
  // Allocated sections with contents: what a loader puts in memory.
  static bool loaded(const Section &s);
  // A loaded section's bytes (none for any other section).
  std::vector<std::uint8_t> contents(const Section &s) const;
  // The word a loaded section holds at its run address.
  std::optional<std::uint32_t> word_at(std::uint32_t addr) const;

  // Address of a symbol, 0 if there is none.
  std::uint32_t symbol(const std::string &name) const;
  std::optional<Symbol> find_symbol(const std::string &name) const;
  // The function whose code holds addr ("" if none), demangled without its
  // parameters.
  std::string function_at(std::uint32_t addr) const;
  // The variables of `bytes` bytes, demangled, in the order of their names.
  std::vector<Symbol> variables(std::uint32_t bytes) const;
  // A symbol's name as the source spells it: demangled, without its
  // parameters or the anonymous namespace.
  static std::string demangle(const std::string &name);

 private:
  std::uint32_t u16(std::size_t offset) const;
  std::uint32_t u32(std::size_t offset) const;
  std::string text_at(std::size_t offset) const;

  bool ok_ = false;
  std::string problem_;
  std::vector<std::uint8_t> data_;
  std::vector<Segment> segments_;
  std::vector<Section> sections_;
  std::map<std::string, Symbol> by_name_;
  std::map<std::uint32_t, Symbol> functions_;  // by start address, Thumb bit cleared
};

}  // namespace sim
