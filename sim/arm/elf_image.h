// A 32-bit little-endian ARM executable as the core loads it: the bytes of
// its loadable segments at their load addresses, and its symbols.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

class ElfImage {
 public:
  struct Segment {
    std::uint32_t addr;  // load address (where the bytes sit at reset)
    std::vector<std::uint8_t> bytes;
  };
  struct Symbol {
    std::string name;
    std::uint32_t addr, size;
    bool function;
  };

  // Reads a file; ok() tells whether it was an executable of that kind.
  explicit ElfImage(const std::string &path);

  bool ok() const { return ok_; }
  const std::string &problem() const { return problem_; }
  const std::vector<Segment> &segments() const { return segments_; }

  // Address of a symbol, 0 if there is none.
  std::uint32_t symbol(const std::string &name) const;
  // The function whose code holds addr ("" if none), demangled without its
  // parameters.
  std::string function_at(std::uint32_t addr) const;

 private:
  bool ok_ = false;
  std::string problem_;
  std::vector<Segment> segments_;
  std::map<std::string, Symbol> by_name_;
  std::map<std::uint32_t, Symbol> functions_;  // by start address, Thumb bit cleared
};

}  // namespace sim
