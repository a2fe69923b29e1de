// The arm core's timing beyond what a block's decode gives: the divides'
// operand-dependent cycles, the cycle counter's reads inside a block, and a
// debugger's steps, which must cost what their instructions cost inside the
// block they come from.
#include <unicorn/unicorn.h>

#include <algorithm>

#include "regs/dwt.h"
#include "sim/arm/arm_core.h"
#include "sim/arm/engine_registers.h"
#include "sim/arm/thumb_writes.h"
#include "sim/cortex/exception_stacking.h"

namespace sim {

using engine::read_registers;

namespace {

int register_id(unsigned r) {
  return r <= 12 ? UC_ARM_REG_R0 + static_cast<int>(r) : r == 13 ? UC_ARM_REG_SP : UC_ARM_REG_LR;
}

std::uint16_t halfword_at(const std::uint8_t *code, std::uint32_t at) {
  return static_cast<std::uint16_t>(code[at] | code[at + 1] << 8);
}

// True if the quotient of the divide at `at` is still in its register when
// its block ends: no instruction after it up to the first branch writes
// that register or divides again (a block never runs past a branch).
bool quotient_kept(const std::uint8_t *code, std::uint32_t size, std::uint32_t at) {
  constexpr std::uint32_t kLongest = 1024;  // further on: not looked at, hooked
  const std::uint32_t rd = 1u << ((halfword_at(code, at + 2) >> 8) & 0xF);
  PipelineState pipeline;
  for (std::uint32_t next = at + 4; next + 2 <= size && next < at + kLongest;) {
    const std::uint16_t hw1 = halfword_at(code, next);
    const bool wide = is_32bit(hw1);
    const std::uint16_t hw2 = wide && next + 4 <= size ? halfword_at(code, next + 2) : 0;
    if (registers_written(hw1, hw2) & rd || (wide && is_divide(hw1, hw2))) return false;
    if (instruction_cost(hw1, hw2, pipeline).refill) return true;
    next += wide ? 4 : 2;
  }
  return false;
}

}  // namespace

// A divide's cycles depend on its quotient, which its register holds when
// the block ends, unless an instruction after it writes that register (or
// divides again): such a divide has a hook of its own, which reads its
// operands just before it runs. (Any code hook slows the engine's blocks:
// these are few, most images have none.) Every halfword is looked at: an
// instruction that starts there with those bytes is a divide.
void ArmCore::hook_divides() {
  for (uc_hook h : divide_hooks_) uc_hook_del(uc_, h);
  divide_hooks_.clear();
  hooked_divides_.clear();
  auto scan = [this](std::uint32_t base, const std::uint8_t *code, std::uint32_t size) {
    for (std::uint32_t at = 0; code && at + 4 <= size; at += 2) {
      if (!is_divide(halfword_at(code, at), halfword_at(code, at + 2)) || quotient_kept(code, size, at)) continue;
      uc_hook h;
      uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void *>(&ArmCore::divide_hook), this, base + at, base + at);
      divide_hooks_.push_back(h);
      hooked_divides_.insert(base + at);
    }
  };
  scan(FLASH_BASE, memory_.flash(), memory_.sizes().flash_size);
  scan(ROM_BASE, memory_.rom(), ROM_SIZE);
}

// The cycles of the divide whose quotient the running block leaves in a
// register (none if it has none, or its divide has a hook).
std::uint32_t ArmCore::quotient_cycles() {
  const std::uint8_t q = timing_.running_quotient();
  if (!q || hooked_divides_.count(timing_.running_divide())) return 0;
  return quotient_steps(reg(register_id(q & 0xF)), q & BlockTiming::kSigned);
}

void ArmCore::divide_hook(uc_struct *, std::uint64_t addr, std::uint32_t, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  const std::uint8_t *code = core->memory_.at(static_cast<std::uint32_t>(addr), 4);
  if (!code) return;
  const std::uint16_t hw1 = code[0] | code[1] << 8, hw2 = code[2] | code[3] << 8;
  bool is_signed = false;
  if (!is_divide(hw1, hw2, &is_signed)) return;
  const int ids[] = {register_id(hw1 & 0xF), register_id(hw2 & 0xF)};
  std::uint32_t operands[2];
  read_registers(core->uc_, ids, operands);
  core->timing_.add_cycles(divide_steps(operands[0], operands[1], is_signed));
}

// The cycle counter read inside a block counts the block's instructions
// before the reading one, which the engine tells only with a code hook on
// every instruction: installed from the start for an image that names the
// counter's registers in its code or constants, else from the block after
// the first access to them (that block counts from its start).
void ArmCore::watch_cycle_counter() {
  m_.dwt().in_flight = [this] { return cycles_in_flight(); };
  const std::uint8_t *flash = memory_.flash();
  for (std::uint32_t at = 0; flash && at + 4 <= memory_.sizes().flash_size; at += 4) {
    const std::uint32_t word =
        flash[at] | flash[at + 1] << 8 | flash[at + 2] << 16 | std::uint32_t{flash[at + 3]} << 24;
    if (word == DEMCR || word - DWT_BASE <= DWT_O_CYCCNT) {
      want_instruction_hook_ = true;
      return;
    }
  }
}

void ArmCore::hook_instructions() {
  want_instruction_hook_ = false;
  if (instructions_hooked_) return;
  instructions_hooked_ = true;
  uc_hook h;
  uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void *>(&ArmCore::next_instruction), this, 1, 0);
  uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));  // code translated before holds no hook
}

void ArmCore::next_instruction(uc_struct *, std::uint64_t addr, std::uint32_t, void *self) {
  static_cast<ArmCore *>(self)->instruction_at_ = static_cast<std::uint32_t>(addr);
}

std::int64_t ArmCore::cycles_in_flight() {
  // In a step nothing is in flight: the step's cycles pass after it.
  if (stepping_ || !timing_.running()) return 0;
  if (!instructions_hooked_) {
    want_instruction_hook_ = true;
    bus_.want_boundary();
    return timing_.cycles_before(timing_.running_start(), nullptr);
  }
  const std::uint32_t start = timing_.running_start(), at = instruction_at_;
  if (at < start || at >= timing_.running_end()) return 0;
  const std::uint32_t divide = timing_.running_quotient() && timing_.running_divide() < at ? quotient_cycles() : 0;
  return timing_.cycles_before(at, memory_.at(start, at - start + 4)) + divide;
}

// The cycles of the instruction a debugger's step ran at pc (its
// halfwords at code), as inside its block: after the instruction stepped
// before it, if it followed that one; with the refill if it branched (not
// at an SVC or an exception return, which the exception model charges).
std::uint32_t ArmCore::step_cycles(std::uint32_t pc, const std::uint16_t *code, bool to_exception) {
  PipelineState pipeline = pc == step_carry_pc_ ? step_carry_ : PipelineState{};
  const InstructionCost step = instruction_cost(code[0], code[1], pipeline);
  std::uint32_t cost = step.cycles;
  const std::uint32_t next = reg(UC_ARM_REG_PC), fall_through = pc + (is_32bit(code[0]) ? 4 : 2);
  step_carry_pc_ = ~0u;
  bool is_signed = false;
  if (step.divide && is_divide(code[0], code[1], &is_signed) && !hooked_divides_.count(pc))
    cost += quotient_steps(reg(register_id((code[1] >> 8) & 0xF)), is_signed);
  if (is_32bit(code[0]) && (code[0] & 0xEC00) == 0xEC00 && lazy_fp_) {
    lazy_fp_ = false;
    cost += kFpFrameCycles;
  }
  if (to_exception) return cost;
  if (next != fall_through) {
    std::uint16_t target = 0;
    uc_mem_read(uc_, next, &target, 2);
    cost += (step.refill ? step.refill : kRefillImmediate) + ((next & 2) && is_32bit(target) ? 1 : 0);
  } else {
    step_carry_ = pipeline, step_carry_pc_ = next;
  }
  return cost;
}

// A block that starts where a debugger's steps stopped, inside the block
// they began: its first instruction costs what it costs after the last
// instruction stepped, as when the block runs whole.
void ArmCore::resume_after_steps(std::uint32_t addr, std::uint32_t size) {
  const std::uint8_t *code = memory_.at(addr, std::min(size, 4u));
  if (!code || size < 2) return;
  const std::uint16_t hw1 = code[0] | code[1] << 8, hw2 = size >= 4 ? code[2] | code[3] << 8 : 0;
  PipelineState carried = step_carry_, fresh;
  const int alone = instruction_cost(hw1, hw2, fresh).cycles, after = instruction_cost(hw1, hw2, carried).cycles;
  timing_.add_cycles(after - alone);
}

}  // namespace sim
