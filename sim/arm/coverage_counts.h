// What a run's block counts say of the image's instructions: how often
// each ran, and the outcomes of the conditional branches that end blocks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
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
  // The image's code, as [start, end) ranges: from each $t mapping symbol
  // to the next mapping symbol or the end of its segment.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> code_ranges() const;

 private:
  const ElfImage &image_;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> sections_;
  std::map<std::uint32_t, bool> mapping_;  // address: data ($d) or code ($t)
};

struct BranchCount {
  std::uint64_t taken = 0, not_taken = 0;
};

// An IT block's conditional instruction, of the group that runs or is
// skipped as one, decided by the group's first instruction's condition. A
// block starts a group, and so does each instruction after one that may
// change the flags.
struct ItInstruction {
  std::uint32_t addr, first;  // its address; its group's first instruction's
  bool inverse;               // it runs when that one is skipped
};
// Those in [from, to), or in all the image's code, by address.
std::vector<ItInstruction> it_instructions(const ThumbCode &code, std::uint32_t from, std::uint32_t to);
std::vector<ItInstruction> it_instructions(const ThumbCode &code);
// The groups' first instructions; of the image, none if the executable
// cannot be read.
std::vector<std::uint32_t> it_groups(const std::vector<ItInstruction> &insts);
std::vector<std::uint32_t> it_groups(const std::string &elf_path, const ElfImage &image);

// Every instruction's count, by address.
std::map<std::uint32_t, std::uint64_t> instruction_counts(const ThumbCode &code, const BlockCounts &counts);
// Each conditional branch's outcomes, by its address: from the block each
// edge out of the block it ends entered.
std::map<std::uint32_t, BranchCount> branch_counts(const ThumbCode &code, const BlockCounts &counts);
// Each IT group's outcomes, by its first instruction's address: taken, the
// group ran; not taken, it was skipped (reached as often as that
// instruction's block ran).
std::map<std::uint32_t, BranchCount> it_group_counts(const BlockCounts &counts,
                                                     const std::map<std::uint32_t, std::uint64_t> &insts);
// The IT blocks' conditional instructions counted as they ran, not as
// their blocks did: each as often as its group ran, or was skipped.
void count_it_instructions(const std::vector<ItInstruction> &its, const std::map<std::uint32_t, BranchCount> &groups,
                           std::map<std::uint32_t, std::uint64_t> &insts);

}  // namespace sim
