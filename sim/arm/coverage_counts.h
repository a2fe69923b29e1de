// What a run's block counts say of the image's instructions: how often
// each ran, and the outcomes of the conditional branches that end blocks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sim/arm/block_counts.h"
#include "sim/core/elf_image.h"

struct Elf;

namespace sim {

// The image's code: its loadable bytes, at their load addresses, and where literal
// pools ($d mapping symbols) sit among them.
class ThumbCode {
 public:
  explicit ThumbCode(const ElfImage &image);
  std::optional<std::uint16_t> half(std::uint32_t a) const;
  unsigned length(std::uint32_t a) const;
  // Code the image keeps (a function's, not one the linker dropped).
  bool kept(std::uint32_t a) const { return !image_.function_at(a).empty(); }
  // The target of a conditional branch at a; nothing if it is none.
  std::optional<std::uint32_t> branch_target(std::uint32_t a) const;
  void read_mapping_symbols(Elf *elf);
  bool data(std::uint32_t a) const;

 private:
  const ElfImage &image_;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> sections_;
  std::map<std::uint32_t, bool> mapping_;  // address: data ($d) or code ($t)
};

struct BranchCount {
  std::uint64_t taken = 0, not_taken = 0;
};

// Every instruction's count, by address.
std::map<std::uint32_t, std::uint64_t> instruction_counts(const ThumbCode &code, const BlockCounts &counts);
// Each conditional branch's outcomes, by its address: from the block each
// edge out of the block it ends entered.
std::map<std::uint32_t, BranchCount> branch_counts(const ThumbCode &code, const BlockCounts &counts);

}  // namespace sim
