#include "sim/arm/arm_debug.h"

#include <unicorn/unicorn.h>

#include "regs/memmap.h"

namespace sim {

namespace {

// gdb's register numbers (see DebugTarget) as the engine's.
constexpr int kDebugRegs[] = {
    UC_ARM_REG_R0,  UC_ARM_REG_R1,      UC_ARM_REG_R2,      UC_ARM_REG_R3,        UC_ARM_REG_R4,     UC_ARM_REG_R5,
    UC_ARM_REG_R6,  UC_ARM_REG_R7,      UC_ARM_REG_R8,      UC_ARM_REG_R9,        UC_ARM_REG_R10,    UC_ARM_REG_R11,
    UC_ARM_REG_R12, UC_ARM_REG_SP,      UC_ARM_REG_LR,      UC_ARM_REG_PC,        UC_ARM_REG_XPSR,   UC_ARM_REG_MSP,
    UC_ARM_REG_PSP, UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
constexpr unsigned kDebugRegCount = sizeof kDebugRegs / sizeof kDebugRegs[0];

int debug_reg(unsigned n) {
  if (n < kDebugRegCount) return kDebugRegs[n];
  if (n < kDebugRegCount + 32) return UC_ARM_REG_S0 + static_cast<int>(n - kDebugRegCount);
  if (n == kDebugRegCount + 32) return UC_ARM_REG_FPSCR;
  return -1;
}

}  // namespace

ArmDebug::ArmDebug(ArmCore &core) : core_(core) { core_.watch_breakpoints(&breakpoints_); }

ArmDebug::~ArmDebug() { core_.watch_breakpoints(nullptr); }

std::uint32_t ArmDebug::read_register(unsigned n) {
  core_.start();
  const int id = debug_reg(n);
  return id < 0 ? 0 : core_.reg(id);
}

void ArmDebug::write_register(unsigned n, std::uint32_t value) {
  core_.start();
  const int id = debug_reg(n);
  if (id >= 0) core_.write_reg(id, value);
}

bool ArmDebug::read_memory(std::uint32_t addr, std::uint8_t *out, std::size_t n) {
  TargetMemory &memory = core_.memory();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = addr + static_cast<std::uint32_t>(i);
    if (a - PERIPH_BASE < kPeriphSpan || a - kPpbBase < kPpbSize) {
      // A device register, read as a debugger does: no side effect, no fault.
      out[i] = static_cast<std::uint8_t>(core_.machine().bus().peek(a & ~3u) >> (8 * (a & 3)));
    } else if (a - SRAM_BITBAND_BASE < kSramAliasSpan) {
      const std::uint32_t byte = (a - SRAM_BITBAND_BASE) / 32;
      out[i] = (a & 3) == 0 && byte < core_.sram_size()
                   ? (core_.sram()[byte] >> (((a - SRAM_BITBAND_BASE) / 4) % 8)) & 1
                   : 0;
    } else if (const std::uint8_t *p = memory.at(a, 1)) {
      out[i] = *p;
    } else {
      return false;
    }
  }
  return true;
}

bool ArmDebug::write_memory(std::uint32_t addr, const std::uint8_t *in, std::size_t n) {
  TargetMemory &memory = core_.memory();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t *dest = memory.at(addr + static_cast<std::uint32_t>(i), 1);
    if (!dest) return false;
    *dest = in[i];
  }
  // Code may have changed: the engine translates it again.
  if (addr - FLASH_BASE < memory.sizes().flash_size || addr - ROM_BASE < ROM_SIZE) core_.code_changed(addr, n);
  return true;
}

// Breakpoints are looked for in the block hook, not with the engine's
// per-instruction hooks: with one of those installed the engine runs the
// same code with different interrupt timing, and a breakpoint would change
// what the board does.
void ArmDebug::set_breakpoint(std::uint32_t addr, bool on) {
  addr &= ~1u;
  if (on)
    breakpoints_.insert(addr);
  else
    breakpoints_.erase(addr);
}

StopReply ArmDebug::step() {
  core_.start();
  if (core_.dead()) return {StopReply::kHalted};
  if (core_.machine().now() >= end_) return {StopReply::kEnded};
  if (!core_.step_instruction()) return {StopReply::kHalted};
  return {core_.machine().now() >= end_ ? StopReply::kEnded : StopReply::kStep};
}

// The run stopped before a block that holds a breakpoint: its instructions
// up to the breakpoint go one by one. False when the processor left the
// block first (an exception came between two of them) or stopped for good.
bool ArmDebug::step_to_breakpoint() {
  const std::uint32_t start = core_.reg(UC_ARM_REG_PC);
  const auto next = breakpoints_.lower_bound(start);
  if (next == breakpoints_.end()) return false;
  const std::uint32_t end = *next;
  for (std::uint32_t pc = start; !breakpoints_.count(pc); pc = core_.reg(UC_ARM_REG_PC)) {
    if (pc < start || pc > end || core_.dead()) return false;
    if (step().kind == StopReply::kEnded) return false;
  }
  return true;
}

StopReply ArmDebug::resume(const std::function<bool()> &stop_requested) {
  core_.start();
  if (core_.dead()) return {StopReply::kHalted};
  const Machine &m = core_.machine();
  if (m.now() >= end_) return {StopReply::kEnded};
  StopReply reply{StopReply::kInterrupted};
  // Standing on a breakpoint, the run would stop where it is: its
  // instruction goes first, on its own.
  if (breakpoints_.count(core_.reg(UC_ARM_REG_PC)) && (reply = step()).kind != StopReply::kStep) return reply;
  reply.kind = StopReply::kInterrupted;
  core_.debug_run(&stop_requested);
  while (!core_.dead() && m.now() < end_) {
    if (core_.run_to_stop(end_) && step_to_breakpoint()) {
      reply.kind = StopReply::kBreakpoint;
      break;
    }
    if (stop_requested()) break;
  }
  if (core_.dead())
    reply.kind = StopReply::kHalted;
  else if (reply.kind != StopReply::kBreakpoint && m.now() >= end_)
    reply.kind = StopReply::kEnded;
  core_.debug_run(nullptr);
  return reply;
}

}  // namespace sim
