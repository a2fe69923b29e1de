#include "sim/arm/arm_core.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>

#include "regs/memmap.h"
#include "regs/scb.h"
#include "sim/arm/engine_faults.h"
#include "sim/arm/engine_registers.h"
#include "sim/arm/kernel_source.h"
#include "sim/cortex/exception_stacking.h"
#include "sim/cortex/system_control_space.h"

namespace sim {

using engine::kIntExceptionExit;
using engine::kIntSvc;
using engine::read_registers;

// The engine's translation cache. Every flush clears it whole, as a
// debugger's first step and the run after it make (translate_for_steps),
// so that at its default size (1 GiB) the first flush touches a gigabyte
// of pages and takes about a second. The images' code takes a few
// megabytes of it. Engines before 2.1 cannot size it.
#if UC_API_MAJOR > 2 || (UC_API_MAJOR == 2 && UC_API_MINOR >= 1)
#define KX_ENGINE_SIZES_CACHE 1
constexpr std::uint32_t kTranslationCacheBytes = 32u << 20;
#endif

ArmCore::ArmCore(Machine &machine, const ArmMemory &memory, const std::string &image, const std::string &rom_image)
    : m_(machine),
      image_path_(image),
      image_(image),
      rom_(rom_image),
      memory_(memory),
      timing_(FLASH_BASE, memory.flash_size, ROM_BASE, ROM_SIZE),
      bus_(machine, memory_, loop_, deadline_) {
  if (!image_.ok()) {
    problem_ = image_.problem();
    return;
  }
  if (!rom_image.empty() && !rom_.ok()) {
    problem_ = rom_.problem();
    return;
  }
  if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_) != UC_ERR_OK) {
    problem_ = "the instruction-level core could not be created";
    return;
  }
  loop_regs_.attach(uc_);
  uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4);
#ifdef KX_ENGINE_SIZES_CACHE
  uc_ctl_set_tcg_buffer_size(uc_, kTranslationCacheBytes);
#endif
  if (!memory_.load(image_, "the image", problem_)) return;
  if (!rom_image.empty() &&
      (!memory_.load(rom_, "the ROM image", problem_) || !memory_.lay_out_rom_tables(rom_, problem_)))
    return;
  map_memory();
  hook_divides();
  watch_cycle_counter();
  m_.set_processor(this);
}

ArmCore::~ArmCore() {
  m_.dwt().in_flight = nullptr;
  if (uc_) uc_close(uc_);
  if (problem_.empty()) m_.set_processor(nullptr);
}

void ArmCore::map_memory() {
  bus_.map(uc_);
  uc_hook h;
  uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void *>(&ArmCore::block_hook), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void *>(&ArmCore::interrupt_hook), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void *>(&ArmCore::invalid_hook), this, 1, 0);
}

void ArmCore::count_blocks(BlockCounts &counts) {
  counts_ = &counts;
  // The engine calls a code hook only for the addresses it was given:
  // the watched instructions alone cost a call, and only as they run.
  uc_hook h;
  for (const auto &[addr, runs] : counts.executed())
    uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void *>(&ArmCore::instruction_hook), this, addr, addr);
  // Code translated before holds no hooks.
  code_hooks_ = !counts.executed().empty();
  if (code_hooks_) uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
}

// ---- reset and run control ------------------------------------------------------

void ArmCore::reset() {
  started_ = true;
  const std::uint32_t vtor = m_.bus().peek(SCB_BASE + SCB_O_VTOR);
  set_reg(UC_ARM_REG_CONTROL, 0);
  set_reg(UC_ARM_REG_MSP, read32(vtor));
  set_reg(UC_ARM_REG_PSP, 0);
  set_reg(UC_ARM_REG_PC, read32(vtor + 4) & ~1u);
}

void ArmCore::run_until(Time t) {
  if (!problem_.empty()) return;
  if (!started_) reset();
  deadline_ = t;
  in_engine_exceptions_ = true;
  while (m_.now() < deadline_ && !dead_) {
    if (sleep_.sleeping() && !sleep_.until_woken(m_, deadline_)) break;
    take_exceptions();
    finish(execute(0));
    if (exit_ == Exit::kBreakpoint) break;
  }
  in_engine_exceptions_ = false;
  if (dead_ && m_.now() < deadline_) {
    // The processor is gone; the board's own events still run to the end.
    while (m_.scheduler().next() <= deadline_) m_.scheduler().advance_to(m_.scheduler().next());
  }
}

ArmCore::Exit ArmCore::execute(std::uint64_t count) {
  sleep_.run();
  exit_ = Exit::kNone;
  bus_.clear();
  timing_.clear();
  loop_.restart();
  if (want_instruction_hook_) hook_instructions();
  const std::uint32_t pc = reg(UC_ARM_REG_PC);
  const uc_err err = uc_emu_start(uc_, pc | 1, 0xFFFFFFFE, 0, count);
  // With a code hook set (coverage's, a divide's), the engine leaves the PC
  // of the block before after a stop in the block hook; the block stopped
  // at has not run. (Written in the hook, the PC would undo the stop under
  // 2.0.1.)
  if (code_hooked() && (exit_ == Exit::kBoundary || exit_ == Exit::kBreakpoint))
    set_reg(UC_ARM_REG_PC, stop_block_ | 1);
  // The block that was running when the engine stopped has run, unless the
  // stop came at its very start.
  const std::uint32_t now_pc = pc_and_masks();
  if (timing_.running_quotient()) timing_.add_cycles(quotient_cycles());
  const std::uint32_t ran = timing_.finish();
  if (ran && !(exit_ == Exit::kBoundary && now_pc == stop_block_) && exit_ != Exit::kBreakpoint) m_.advance_cycles(ran);
  if (exit_ == Exit::kNone && (err == UC_ERR_OK || err == UC_ERR_INSN_INVALID) && went_to_sleep(now_pc)) return exit_;
  if (err != UC_ERR_OK && exit_ == Exit::kNone) {
    char text[96];
    std::snprintf(text, sizeof text, "the processor faulted at 0x%08X: %s", now_pc, uc_strerror(err));
    fault_text_ = text;
    exit_ = Exit::kFault;
  }
  return exit_;
}

// A WFI or WFE ends its block and the engine's run.
bool ArmCore::went_to_sleep(std::uint32_t pc) {
  if (!(timing_.running_flags() & BlockTiming::kSleep) || pc != timing_.running_end()) return false;
  return sleep_.stopped_after(memory_.at(pc - 4, 4), m_.exceptions());
}

void ArmCore::finish(Exit exit) {
  switch (exit) {
    case Exit::kSvc: m_.exceptions().svc(); break;
    case Exit::kExceptionReturn: exception_return(); break;
    case Exit::kFault: fault(fault_text_); break;
    default: break;
  }
}

// ---- the engine's hooks ---------------------------------------------------------

void ArmCore::block_hook(uc_struct *, std::uint64_t addr, std::uint32_t size, void *self) {
  static_cast<ArmCore *>(self)->on_block(static_cast<std::uint32_t>(addr), size);
}

void ArmCore::instruction_hook(uc_struct *, std::uint64_t addr, std::uint32_t, void *self) {
  // A debugger's step is not counted, as its block is not.
  auto *core = static_cast<ArmCore *>(self);
  if (!core->stepping_) core->counts_->executed(static_cast<std::uint32_t>(addr));
}

void ArmCore::on_block(std::uint32_t addr, std::uint32_t size) {
  // The block before this one has run: its cycles pass now, with the
  // pipeline's refill if it branched here. (None in a step.)
  static const BlockTiming::Block kStep{};
  const BlockTiming::Block *cached = timing_.cached(addr, size);
  const BlockTiming::Block &info = stepping_ ? kStep
                                   : cached  ? *cached
                                             : timing_.block(addr, size, memory_.at(addr, size));
  if (timing_.running_quotient()) timing_.add_cycles(quotient_cycles());
  if (const std::uint32_t ran = timing_.finish_at(addr, info)) {
    instructions_ += ran;
    m_.advance_cycles(ran);
  }
  if (kernel_ && kernel_->marked(addr)) kernel_block(addr);
  // A debugger's step runs one instruction and does its own accounting.
  if (stepping_) return;
  const bool after_steps = addr == step_carry_pc_;
  if (check_masks_) sync_masks();
  if (info.flags & BlockTiming::kFloat || size == 0) loop_regs_.fp_changed();
  if (info.flags & BlockTiming::kSelfLoop && last_stop_reported_ != addr) {
    last_stop_reported_ = addr;
    const std::string where = image_.function_at(addr);
    m_.note_stop(where.empty() ? "a loop at its own address" : where);
  }
  const Time now = m_.now();
  const LoopWatch::Verdict pass = loop_.block_starts(addr, now, loop_regs_, m_.scheduler().next());
  // (An exception pended in the pass's last block is taken here first.
  // With the polls made one by one, every pass runs: the run to compare.)
  if (pass.period > 0 && !m_.exceptions().can_preempt() && !step_polls_) {
    const Time skipped = skip_loop(now, pass.period, pass.steady);
    if (counts_) counts_->repeat(skipped / pass.period, pass.blocks);
  }
  if (boundary_due() && at_boundary(addr)) return;
  step_carry_pc_ = ~0u;
  if (breakpoints_ && !breakpoints_->empty()) {
    // A block that holds a breakpoint does not run as a block: the run
    // stops before it and steps to the breakpoint (see ArmDebug::resume).
    const auto bp = breakpoints_->lower_bound(addr);
    if (bp != breakpoints_->end() && *bp < addr + size) {
      exit_ = Exit::kBreakpoint;
      stop_block_ = addr;
      uc_emu_stop(uc_);
      return;
    }
  }
  timing_.start(addr, info);
  if (after_steps) resume_after_steps(addr, size);
  if (info.flags & BlockTiming::kFloat && lazy_fp_) {
    // The lazy save, at the first floating-point instruction since the
    // entry (charged to its block).
    lazy_fp_ = false;
    timing_.add_cycles(kFpFrameCycles);
  }
  if (info.flags & BlockTiming::kEvent) sleep_.signal();
  if (info.flags & BlockTiming::kMasks) check_masks_ = true;
  loop_.block_runs(size ? info.writes : reg_bits::kAll);
  if (info.flags & BlockTiming::kStore) loop_.changed();
  if (counts_) counts_->ran(addr, size);
}

// True if the run stops at this boundary, or an exception is entered at
// it: the end of the run, an access that asked for it, an exception that
// can be taken, a debugger's request.
bool ArmCore::at_boundary(std::uint32_t addr) {
  if (!(m_.now() >= deadline_ || bus_.boundary_wanted() || m_.exceptions().can_preempt() ||
        (stop_requested_ && (*stop_requested_)())))
    return false;
  // An exception to take at this boundary is entered here: the engine
  // goes on at the handler instead of returning (each return and start
  // of the engine costs more than the handler's first blocks). The PC
  // the engine holds in a block hook may be a chained block's: the
  // block about to run is where the frame returns to.
  // (The masks are current: the block hook read them if the block before
  // could change them.)
  if (in_engine_exceptions_ && m_.now() < deadline_ && m_.exceptions().can_preempt()) {
    if (!take_exceptions(addr)) set_reg(UC_ARM_REG_PC, addr | 1);
    restart_in_engine();
    return true;
  }
  exit_ = Exit::kBoundary;
  stop_block_ = addr;
  uc_emu_stop(uc_);
  return true;
}

void ArmCore::kernel_block(std::uint32_t addr) {
  static constexpr int kRegs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,
                                  UC_ARM_REG_R3, UC_ARM_REG_SP, UC_ARM_REG_LR};
  static constexpr int kReturnRegs[] = {UC_ARM_REG_R0, UC_ARM_REG_SP};
  ArmKernelSource::Registers regs{};
  if (kernel_->entry(addr)) {
    std::uint32_t r[6];
    read_registers(uc_, kRegs, r);
    regs = {r[0], r[1], r[2], r[3], r[4], r[5]};
  } else {
    // Only returns are pending here: the result and the stack pointer.
    std::uint32_t r[2];
    read_registers(uc_, kReturnRegs, r);
    regs.r0 = r[0];
    regs.sp = r[1];
  }
  // A pass of a loop that calls the kernel is never skipped: each call is
  // reported. (Skipping is exact, so the run is the same either way.)
  if (kernel_->block(m_.now(), addr, regs)) loop_.changed();
}

// An SVC or an exception return, met in the engine: what the run loop does
// once the engine has returned, done without returning, unless the run is
// over.
void ArmCore::finish_in_engine() {
  if (timing_.running_quotient()) timing_.add_cycles(quotient_cycles());
  if (const std::uint32_t ran = timing_.finish()) m_.advance_cycles(ran);
  if (check_masks_) sync_masks();
  const Exit exit = exit_;
  finish(exit_);
  exit_ = Exit::kNone;
  if (dead_ || m_.now() >= deadline_) {
    uc_emu_stop(uc_);
    return;
  }
  // An exception return, or an entry, wrote the PC; after an SVC that was
  // not taken the engine goes on after it.
  if (!take_exceptions() && exit == Exit::kSvc) set_reg(UC_ARM_REG_PC, reg(UC_ARM_REG_PC) | 1);
  restart_in_engine();
}

// The engine goes on at the PC just written (with its bit 0, from a hook),
// as a new pass of execute().
void ArmCore::restart_in_engine() {
  exit_ = Exit::kNone;
  bus_.clear();
  timing_.clear();
  loop_.restart();
}

// Time jumps over the passes that end before the next event, the run's end
// or a change a device read in the pass foresees, to the last head before
// it; from there the pass runs block by block, so that a change is read,
// and an exception pended is taken, at the very boundary where running
// every pass reads and takes it. Returns the time skipped.
Time ArmCore::skip_loop(Time now, Time period, Time steady) {
  const Time target = std::min({m_.scheduler().next(), deadline_, steady});
  if (target == kNever || target <= now + period) return 0;
  const Time skipped = (target - now - 1) / period * period;
  m_.scheduler().advance_to(now + skipped);
  return skipped;
}

void ArmCore::interrupt_hook(uc_struct *uc, std::uint32_t intno, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  switch (intno) {
    case kIntSvc:
    case kIntExceptionExit:
      core->exit_ = intno == kIntSvc ? Exit::kSvc : Exit::kExceptionReturn;
      if (core->in_engine_exceptions_) return core->finish_in_engine();
      break;
    default:
      core->fault_text_ = engine::interrupt_fault(intno, core->reg(UC_ARM_REG_PC));
      core->exit_ = Exit::kFault;
      break;
  }
  uc_emu_stop(uc);
}

bool ArmCore::invalid_hook(uc_struct *, int type, std::uint64_t addr, int, std::int64_t, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  core->fault_text_ = engine::memory_fault(type, static_cast<std::uint32_t>(addr));
  core->exit_ = Exit::kFault;
  return false;
}

// ---- for a debugger ------------------------------------------------------------

void ArmCore::write_reg(int id, std::uint32_t value) {
  start();
  if (id == UC_ARM_REG_PC) value &= ~1u;
  set_reg(id, value);
  loop_regs_.fp_changed();
  if (id == UC_ARM_REG_PRIMASK || id == UC_ARM_REG_BASEPRI) sync_masks();
}

void ArmCore::code_changed(std::uint32_t addr, std::size_t n) {
  uc_ctl_remove_cache(uc_, addr, addr + n);
  timing_.forget_code();
  hook_divides();
}

// The engine counts instructions only in blocks translated while a count
// was asked for; blocks translated for a run would carry a step on to
// their end. A step therefore starts on freshly translated code, and the
// next run drops that code again for the fast blocks.
void ArmCore::translate_for_steps(bool on) {
  if (translated_for_steps_ == on) return;
  uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
  translated_for_steps_ = on;
}

// One instruction, as a halting debug step does on the chip: an exception
// that can be taken at the boundary before it or after it is taken, and
// the step ends on the first instruction of its handler. Time moves by the
// instruction's cost (and the exception entry's), not by its block's.
bool ArmCore::step_instruction() {
  start();
  if (dead_) return false;
  deadline_ = kNever;
  // The debugger may have changed what a watched loop reads.
  loop_.forget();
  if (m_.exceptions().can_preempt()) {
    // Made takeable while stopped (a debugger wrote a mask, say).
    take_exceptions();
    return !dead_;
  }
  translate_for_steps(true);
  const std::uint32_t pc = reg(UC_ARM_REG_PC);
  std::uint16_t code[2] = {};
  uc_mem_read(uc_, pc, code, 4);
  stepping_ = true;
  const Exit exit = execute(1);
  stepping_ = false;
  loop_regs_.fp_changed();  // the block hook, which notes floating-point blocks, stayed out
  if (exit != Exit::kFault) {
    const std::uint32_t cost = step_cycles(pc, code, exit == Exit::kSvc || exit == Exit::kExceptionReturn);
    instructions_ += cost;
    m_.advance_cycles(cost);
  }
  finish(exit);
  sync_masks();
  if (!dead_) take_exceptions();
  return !dead_;
}

void ArmCore::debug_run(const std::function<bool()> *stop_requested) {
  stop_requested_ = stop_requested;
  if (!stop_requested) return;
  start();
  loop_.forget();
  translate_for_steps(false);
}

bool ArmCore::run_to_stop(Time end) {
  deadline_ = end;
  take_exceptions();
  const Exit exit = execute(0);
  if (exit != Exit::kBreakpoint) finish(exit);
  return exit == Exit::kBreakpoint;
}

}  // namespace sim
