// The coverage of a run of the exact image, as an lcov tracefile: each
// source line's count (from the instructions that ran, through the image's
// DWARF line table), each function's calls, and each conditional branch's
// taken and not-taken counts. The conditional instructions of an IT block
// that run or are skipped together are a branch too, on the first one's
// line: taken, they ran; not taken, they were skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/arm/block_counts.h"
#include "sim/core/elf_image.h"

namespace sim {

// A row of the image's line table: the instructions at [lo, hi) are of
// that line (of code the image keeps).
struct SourceRow {
  std::uint32_t lo, hi;
  std::string file;
  int line;
};
// By address; none, with `error` saying why, if they cannot be read.
std::vector<SourceRow> source_rows(const std::string &elf_path, const ElfImage &image, std::string &error);

// The tracefile's text; empty, with `error` saying why, if the image's
// debugging information cannot be read.
std::string lcov_tracefile(const std::string &elf_path, const ElfImage &image, const BlockCounts &counts,
                           std::string &error);

}  // namespace sim
