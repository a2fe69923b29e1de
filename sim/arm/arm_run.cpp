/*
 * Joins the core, its debugger access and an optional kernel probe source in one object, made by a
 * single C-named factory. Calls go straight to the core or debugger, except that coverage and
 * kernel watching need their steps in order.
 */
#include "sim/arm/arm_run.h"

#include <type_traits>

#include "sim/arm/arm_core.h"
#include "sim/arm/arm_debug.h"
#include "sim/arm/coverage_counts.h"
#include "sim/arm/coverage_report.h"
#include "sim/arm/kernel_source.h"

namespace sim {

namespace {

class ArmCoreRun : public ArmRun {
 public:
  ArmCoreRun(Machine &m, const ArmMemory &memory, const std::string &image, const std::string &rom_image)
      : core_(m, memory, image, rom_image), debug_(core_) {}
  ~ArmCoreRun() override { core_.watch_kernel(nullptr); }

  bool ok() const { return core_.ok(); }
  const std::string &problem() const { return core_.problem(); }

  DebugTarget &debug() override { return debug_; }
  void set_step_polls(bool step) override { core_.set_step_polls(step); }
  void count_blocks(BlockCounts &counts) override {
    counts.watch(it_groups(core_.image_path(), core_.image()));
    core_.count_blocks(counts);
  }
  std::string lcov_tracefile(const BlockCounts &counts, std::string &error) override {
    return sim::lcov_tracefile(core_.image_path(), core_.image(), counts, error);
  }
  std::unique_ptr<kview::KernelMemory> kernel_memory() override { return std::make_unique<ArmKernelMemory>(core_); }
  void watch_kernel(kview::KernelProbe *probe) override {
    // The core keeps a bare pointer to the source, so it lets go before the old one is destroyed.
    core_.watch_kernel(nullptr);
    source_.reset();
    if (!probe) return;
    source_ = std::make_unique<ArmKernelSource>(core_, *probe);
    core_.watch_kernel(source_.get());
  }

 private:
  // debug_ calls core_ in its destructor, so core_ must be declared first and destroyed last.
  ArmCore core_;
  ArmDebug debug_;
  std::unique_ptr<ArmKernelSource> source_;
};

}  // namespace

}  // namespace sim

extern "C" std::unique_ptr<sim::ArmRun> kx_make_arm_run(sim::Machine &m, const sim::ArmMemory &memory,
                                                        const std::string &image, const std::string &rom_image,
                                                        std::string &problem) {
  auto run = std::make_unique<sim::ArmCoreRun>(m, memory, image, rom_image);
  if (!run->ok()) {
    // Copied out because the text dies with the run on return; left untouched on success.
    problem = run->problem();
    return nullptr;
  }
  return run;
}
// A C name carries no types, so a mismatched signature has to fail here.
static_assert(std::is_same_v<decltype(kx_make_arm_run), sim::MakeArmRun>, "the entry is what the runner calls");
