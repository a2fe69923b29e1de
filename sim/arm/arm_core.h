// The core that runs the exact target image: an instruction-level Cortex-M4F
// (the Unicorn engine) whose memory map ends on the machine's bus, so that
// every model, board and listener is the one the host core uses. The engine
// leaves the exception model to its user: entry, return, tail-chaining and
// the masks are done here (arm_exceptions.cpp), driven by the machine's
// exception engine, at block boundaries. Its parts: the memories
// (target_memory.h), the cost of blocks (block_timing.h), the watch for
// loops that change nothing (loop_watch.h), and the frame arithmetic
// (sim/cortex/exception_stacking.h); a debugger reaches it through ArmDebug
// (arm_debug.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sim/arm/block_counts.h"
#include "sim/arm/block_timing.h"
#include "sim/arm/engine_bus.h"
#include "sim/arm/loop_registers.h"
#include "sim/arm/loop_watch.h"
#include "sim/arm/sleep.h"
#include "sim/arm/target_memory.h"
#include "sim/core/elf_image.h"
#include "sim/machine/machine.h"

struct uc_struct;

namespace sim {

class ArmKernelSource;

class ArmCore : public Processor {
 public:
  // Loads the image (and the ROM image, if given) and resets the core.
  // ok() is false, with problem() saying why, if a file could not be used.
  ArmCore(Machine &machine, const ArmMemory &memory, const std::string &image, const std::string &rom_image);
  ~ArmCore() override;
  ArmCore(const ArmCore &) = delete;
  ArmCore &operator=(const ArmCore &) = delete;

  bool ok() const { return problem_.empty(); }
  const std::string &problem() const { return problem_; }
  const ElfImage &image() const { return image_; }
  const std::string &image_path() const { return image_path_; }

  void run_until(Time t) override;
  // Every pass of the loops the core would skip runs, one by one (to show
  // that the skips change nothing).
  void set_step_polls(bool step) { step_polls_ = step; }

  // Cycles of the blocks executed and loops skipped (for the speed figures).
  std::uint64_t cycles() const { return instructions_; }

  // Bytes of SRAM, read as the processor would see them (no bus access).
  const std::uint8_t *sram() const { return memory_.sram(); }
  std::uint32_t sram_size() const { return memory_.sizes().sram_size; }
  const std::uint8_t *flash() const { return memory_.flash(); }
  std::uint32_t flash_size() const { return memory_.sizes().flash_size; }

  // The kernel's probes come from `source` from here on (see
  // kernel_source.h); null: none.
  void watch_kernel(ArmKernelSource *source) { kernel_ = source; }
  // Every block that runs is counted here from now on, and each
  // instruction the counts watch (coverage).
  void count_blocks(BlockCounts &counts);

  // ---- for a debugger (ArmDebug) ----------------------------------------
  // Virtual time moves only in step_instruction and run_to_stop.
  Machine &machine() { return m_; }
  TargetMemory &memory() { return memory_; }
  // The processor leaves reset before a debugger's first look.
  void start() {
    if (!started_) reset();
  }
  // The processor locked up: it cannot go on.
  bool dead() const { return dead_; }
  // A register by the engine's number; a write keeps the masks and the
  // loop watch in step.
  std::uint32_t reg(int id);
  void write_reg(int id, std::uint32_t value);
  // Code at [addr, addr + n) changed: it is translated and timed again.
  void code_changed(std::uint32_t addr, std::size_t n);
  // The run stops before a block that holds one of these addresses.
  void watch_breakpoints(const std::set<std::uint32_t> *breakpoints) { breakpoints_ = breakpoints; }
  // One instruction, as a halting debug step does on the chip (see the
  // definition). False if the processor cannot go on.
  bool step_instruction();
  // A debugger's run begins, stop_requested() polled between its blocks,
  // or ends (null).
  void debug_run(const std::function<bool()> *stop_requested);
  // One pass of that run, from where the processor stands until the engine
  // stops, at the latest at `end`: true if it stopped before a block with
  // a breakpoint (none of the block's instructions have run).
  bool run_to_stop(Time end);

 private:
  // Why the engine returned.
  enum class Exit { kNone, kBoundary, kSvc, kExceptionReturn, kFault, kBreakpoint };

  void reset();
  void map_memory();
  void hook_divides();
  // One pass of the engine from the current PC until it stops.
  Exit execute(std::uint64_t count);
  // What the engine's stop asks for.
  void finish(Exit exit);
  bool went_to_sleep(std::uint32_t pc);
  // Enters the exceptions that can be taken; true if one was. resume: the
  // address the interrupted code goes on at, where the engine's PC does
  // not say it (in a block hook); kEnginePc: the engine's PC.
  static constexpr std::uint32_t kEnginePc = ~0u;
  bool take_exceptions(std::uint32_t resume = kEnginePc);
  void enter(unsigned n, std::uint32_t resume);
  void exception_return();
  void fault(const std::string &what);
  void sync_masks();
  void set_masks(const std::uint32_t *masks);
  std::uint32_t pc_and_masks();
  void finish_in_engine();
  void restart_in_engine();
  void translate_for_steps(bool on);
  void resume_after_steps(std::uint32_t addr, std::uint32_t size);
  std::uint32_t step_cycles(std::uint32_t pc, const std::uint16_t *code, bool to_exception);
  void watch_cycle_counter();
  std::uint32_t quotient_cycles();
  void hook_instructions();
  std::int64_t cycles_in_flight();

  void on_block(std::uint32_t addr, std::uint32_t size);
  // Something may stop the run or take an exception at this boundary (the
  // cheap tests of at_boundary, inline for every block).
  bool boundary_due() const {
    return m_.now() >= deadline_ || bus_.boundary_wanted() || m_.exceptions().can_preempt() || stop_requested_;
  }
  bool at_boundary(std::uint32_t addr);
  void kernel_block(std::uint32_t addr);
  Time skip_loop(Time now, Time period, Time steady);

  void set_reg(int id, std::uint32_t v);
  std::uint32_t read32(std::uint32_t addr);
  void write32(std::uint32_t addr, std::uint32_t v);
  void read_words(std::uint32_t addr, std::uint32_t *out, unsigned n);
  void write_words(std::uint32_t addr, const std::uint32_t *in, unsigned n);

  static void block_hook(uc_struct *uc, std::uint64_t addr, std::uint32_t size, void *self);
  static void instruction_hook(uc_struct *uc, std::uint64_t addr, std::uint32_t size, void *self);
  static void interrupt_hook(uc_struct *uc, std::uint32_t intno, void *self);
  static void next_instruction(uc_struct *uc, std::uint64_t addr, std::uint32_t size, void *self);
  static void divide_hook(uc_struct *uc, std::uint64_t addr, std::uint32_t size, void *self);
  static bool invalid_hook(uc_struct *uc, int type, std::uint64_t addr, int size, std::int64_t value, void *self);

  Machine &m_;
  std::string image_path_;
  ElfImage image_;
  ElfImage rom_;
  std::string problem_;
  Time deadline_ = kNever;
  TargetMemory memory_;
  BlockTiming timing_;
  LoopWatch loop_;
  LoopRegisters loop_regs_;
  EngineBus bus_;
  Sleep sleep_;
  uc_struct *uc_ = nullptr;
  std::vector<std::size_t> divide_hooks_;   // the engine's handles of the hooks on the divides
  std::set<std::uint32_t> hooked_divides_;  //   and their addresses

  bool started_ = false;
  bool step_polls_ = false;
  bool dead_ = false;                  // the processor cannot go on (reported)
  Exit exit_ = Exit::kNone;            // why the engine was stopped
  std::uint32_t stop_block_ = 0;       // block at whose start it stopped
  bool check_masks_ = false;           // the block that ran may have changed the masks
  bool in_engine_exceptions_ = false;  // exceptions are entered and left without leaving the engine
  std::string fault_text_;
  std::uint32_t last_stop_reported_ = ~0u;
  std::uint64_t instructions_ = 0;

  ArmKernelSource *kernel_ = nullptr;
  BlockCounts *counts_ = nullptr;
  bool code_hooks_ = false;  // coverage counts instructions (see execute)
  // The engine holds code hooks (coverage's, the divides'): its PC after a
  // stop in a block hook may be the block before's.
  bool code_hooked() const { return code_hooks_ || !divide_hooks_.empty() || instructions_hooked_; }
  bool want_instruction_hook_ = false;  // the cycle counter is in use: hook every instruction
  bool instructions_hooked_ = false;
  std::uint32_t instruction_at_ = 0;  // the instruction that runs (with the hook)
  bool returned_ = false;             // an exception returned and nothing ran since: an entry now tail-chains
  bool chained_ = false;              // the return just made tail-chains: the entry costs the chain alone
  bool lazy_fp_ = false;              // a frame's floating-point words wait for the lazy save

  // Set by a debugger.
  const std::set<std::uint32_t> *breakpoints_ = nullptr;
  const std::function<bool()> *stop_requested_ = nullptr;
  bool stepping_ = false;              // a step runs: the block hook stands aside
  PipelineState step_carry_;           // what the last step leaves the instruction after it
  std::uint32_t step_carry_pc_ = ~0u;  //   at this address (none: ~0)
  bool translated_for_steps_ = false;  // the engine's code counts instructions (see translate_for_steps)
};

}  // namespace sim
