// The engine's registers in the groups the arm core reads and writes at
// once (each call into the engine costs), and the batch calls for them.
#pragma once

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "regs/exception_frame.h"
#include "sim/arm/loop_watch.h"

namespace sim::engine {

// Registers that must all be equal at a loop's head for a pass to have
// changed nothing (in LoopWatch's order): the core ones, each read at a
// head when an instruction of the pass may write it, and the
// floating-point ones, which only a floating-point instruction (or an
// exception return) changes and which are read again only after one.
constexpr int kLoopCoreRegs[] = {UC_ARM_REG_R0,   UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3,     UC_ARM_REG_R4,
                                 UC_ARM_REG_R5,   UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8,     UC_ARM_REG_R9,
                                 UC_ARM_REG_R10,  UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP,     UC_ARM_REG_LR,
                                 UC_ARM_REG_XPSR, UC_ARM_REG_MSP, UC_ARM_REG_PSP, UC_ARM_REG_CONTROL};
constexpr int kLoopFpRegs[] = {
    UC_ARM_REG_FPSCR, UC_ARM_REG_S0,  UC_ARM_REG_S1,  UC_ARM_REG_S2,  UC_ARM_REG_S3,  UC_ARM_REG_S4,  UC_ARM_REG_S5,
    UC_ARM_REG_S6,    UC_ARM_REG_S7,  UC_ARM_REG_S8,  UC_ARM_REG_S9,  UC_ARM_REG_S10, UC_ARM_REG_S11, UC_ARM_REG_S12,
    UC_ARM_REG_S13,   UC_ARM_REG_S14, UC_ARM_REG_S15, UC_ARM_REG_S16, UC_ARM_REG_S17, UC_ARM_REG_S18, UC_ARM_REG_S19,
    UC_ARM_REG_S20,   UC_ARM_REG_S21, UC_ARM_REG_S22, UC_ARM_REG_S23, UC_ARM_REG_S24, UC_ARM_REG_S25, UC_ARM_REG_S26,
    UC_ARM_REG_S27,   UC_ARM_REG_S28, UC_ARM_REG_S29, UC_ARM_REG_S30, UC_ARM_REG_S31};
static_assert(std::size(kLoopCoreRegs) == LoopWatch::kCoreRegCount);
static_assert(std::size(kLoopCoreRegs) + std::size(kLoopFpRegs) == LoopWatch::kRegCount);

// The registers of a floating-point frame after the basic one.
constexpr int kFrameFpRegs[] = {UC_ARM_REG_S0,  UC_ARM_REG_S1,   UC_ARM_REG_S2,  UC_ARM_REG_S3,  UC_ARM_REG_S4,
                                UC_ARM_REG_S5,  UC_ARM_REG_S6,   UC_ARM_REG_S7,  UC_ARM_REG_S8,  UC_ARM_REG_S9,
                                UC_ARM_REG_S10, UC_ARM_REG_S11,  UC_ARM_REG_S12, UC_ARM_REG_S13, UC_ARM_REG_S14,
                                UC_ARM_REG_S15, UC_ARM_REG_FPSCR};
static_assert(std::size(kFrameFpRegs) == FRAME_FP_WORDS);

template <std::size_t N>
void read_registers(uc_struct *uc, const int (&ids)[N], std::uint32_t *out) {
  void *ptrs[N];
  for (std::size_t i = 0; i < N; ++i) ptrs[i] = out + i;
  uc_reg_read_batch(uc, const_cast<int *>(ids), ptrs, N);
}

// In the order given: the engine's writes of IPSR, CONTROL and the stack
// pointers depend on it.
template <std::size_t N>
void write_registers(uc_struct *uc, const int (&ids)[N], const std::uint32_t *in) {
  void *ptrs[N];
  for (std::size_t i = 0; i < N; ++i) ptrs[i] = const_cast<std::uint32_t *>(in + i);
  uc_reg_write_batch(uc, const_cast<int *>(ids), ptrs, N);
}

}  // namespace sim::engine
