// The coverage of a run of the exact image, as an lcov tracefile: each
// source line's count (from the instructions that ran, through the image's
// DWARF line table), each function's calls, and each conditional branch's
// taken and not-taken counts.
#pragma once

#include <string>

#include "sim/arm/block_counts.h"
#include "sim/core/elf_image.h"

namespace sim {

// The tracefile's text; empty, with `error` saying why, if the image's
// debugging information cannot be read.
std::string lcov_tracefile(const std::string &elf_path, const ElfImage &image, const BlockCounts &counts,
                           std::string &error);

}  // namespace sim
