// The arm core's timing beyond what a block's decode gives: the divides'
// operand-dependent cycles, the cycle counter's reads inside a block, and a
// debugger's steps, which must cost what their instructions cost inside the
// block they come from.
#include <unicorn/unicorn.h>

#include <algorithm>

#include "regs/dwt.h"
#include "sim/arm/arm_core.h"
#include "sim/arm/engine_registers.h"
#include "sim/cortex/exception_stacking.h"

namespace sim {

using engine::read_registers;

// A divide's cycles depend on its operands: each SDIV and UDIV of the
// flash and the ROM has a hook of its own, which reads them just before it
// runs (a hook on one address costs nothing elsewhere). Every halfword is
// looked at: an instruction that starts there with those bytes is a divide.
void ArmCore::hook_divides() {
  for (uc_hook h : divide_hooks_) uc_hook_del(uc_, h);
  divide_hooks_.clear();
  auto scan = [this](std::uint32_t base, const std::uint8_t *code, std::uint32_t size) {
    for (std::uint32_t at = 0; code && at + 4 <= size; at += 2) {
      const std::uint16_t hw1 = code[at] | code[at + 1] << 8, hw2 = code[at + 2] | code[at + 3] << 8;
      if (!is_divide(hw1, hw2)) continue;
      uc_hook h;
      uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void *>(&ArmCore::divide_hook), this, base + at, base + at);
      divide_hooks_.push_back(h);
    }
  };
  scan(FLASH_BASE, memory_.flash(), memory_.sizes().flash_size);
  scan(ROM_BASE, memory_.rom(), ROM_SIZE);
}

void ArmCore::divide_hook(uc_struct *, std::uint64_t addr, std::uint32_t, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  const std::uint8_t *code = core->memory_.at(static_cast<std::uint32_t>(addr), 4);
  if (!code) return;
  const std::uint16_t hw1 = code[0] | code[1] << 8, hw2 = code[2] | code[3] << 8;
  bool is_signed = false;
  if (!is_divide(hw1, hw2, &is_signed)) return;
  auto id = [](unsigned r) {
    return r <= 12 ? UC_ARM_REG_R0 + static_cast<int>(r) : r == 13 ? UC_ARM_REG_SP : UC_ARM_REG_LR;
  };
  const int ids[] = {id(hw1 & 0xF), id(hw2 & 0xF)};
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
  return timing_.cycles_before(at, memory_.at(start, at - start + 4));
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
