// The arm core as a run holds it. The core is built into a module of its
// own with the engine and the reader of debugging information, large
// libraries that cost every process their loading time; the runner loads
// it only for a run on the arm core and reaches it through this interface
// alone. The module's one entry point, kArmRunEntry, makes it.
#pragma once

#include <memory>
#include <string>

#include "sim/arm/block_counts.h"
#include "sim/arm/debug_target.h"
#include "sim/arm/target_memory.h"
#include "sim/kernel_view/kernel_events.h"
#include "sim/machine/machine.h"

namespace sim {

class ArmRun {
 public:
  virtual ~ArmRun() = default;

  // The debugger's access to the core.
  virtual DebugTarget &debug() = 0;
  // Every pass of the loops the core would skip runs, one by one.
  virtual void set_step_polls(bool step) = 0;
  // Every block that runs is counted here from now on, and the IT blocks'
  // conditional instructions as they run (coverage).
  virtual void count_blocks(BlockCounts &counts) = 0;
  // Those counts as an lcov tracefile of the image (coverage_report.h).
  virtual std::string lcov_tracefile(const BlockCounts &counts, std::string &error) = 0;
  // The image's memory as the kernel view reads it, and the kernel's
  // probes, reported to `probe` from here on (null: no more).
  virtual std::unique_ptr<kview::KernelMemory> kernel_memory() = 0;
  virtual void watch_kernel(kview::KernelProbe *probe) = 0;
};

// Loads the image (and the ROM image, if not empty) on a core of the
// machine; null, with `problem` saying why, if a file could not be used.
using MakeArmRun = std::unique_ptr<ArmRun>(Machine &m, const ArmMemory &memory, const std::string &image,
                                           const std::string &rom_image, std::string &problem);
constexpr const char *kArmRunEntry = "kx_make_arm_run";

}  // namespace sim
