// The arm core's side of the exception model: the masks as the engine
// holds them, the entry of an exception (its frame stacked, the handler's
// registers written in one call), its return (the frame unstacked), and
// the register and memory accesses they make.
#include <unicorn/unicorn.h>

#include <cstring>
#include <iterator>

#include "regs/exception_frame.h"
#include "regs/memmap.h"
#include "regs/scb.h"
#include "sim/arm/arm_core.h"
#include "sim/arm/engine_registers.h"
#include "sim/arm/kernel_source.h"
#include "sim/cortex/exception_stacking.h"

namespace sim {

using engine::kFrameFpRegs;
using engine::read_registers;
using engine::write_registers;

// ---- registers and memory ----------------------------------------------------

std::uint32_t ArmCore::reg(int id) {
  std::uint32_t v = 0;
  uc_reg_read(uc_, id, &v);
  return v;
}

void ArmCore::set_reg(int id, std::uint32_t v) { uc_reg_write(uc_, id, &v); }

std::uint32_t ArmCore::read32(std::uint32_t addr) {
  std::uint32_t v = 0;
  if (const std::uint8_t *p = memory_.at(addr, 4))
    std::memcpy(&v, p, 4);
  else
    uc_mem_read(uc_, addr, &v, 4);
  return v;
}

// A frame's words: at once where they lie in one memory, else word by word.
void ArmCore::read_words(std::uint32_t addr, std::uint32_t *out, unsigned n) {
  if (const std::uint8_t *p = memory_.at(addr, 4 * n)) {
    std::memcpy(out, p, 4 * n);
    return;
  }
  for (unsigned i = 0; i < n; ++i) out[i] = read32(addr + 4 * i);
}

void ArmCore::write_words(std::uint32_t addr, const std::uint32_t *in, unsigned n) {
  if (memory_.in_sram(addr, 4 * n)) {
    std::memcpy(memory_.sram() + (addr - SRAM_BASE), in, 4 * n);
    return;
  }
  for (unsigned i = 0; i < n; ++i) write32(addr + 4 * i, in[i]);
}

void ArmCore::write32(std::uint32_t addr, std::uint32_t v) {
  if (memory_.in_sram(addr, 4))
    std::memcpy(memory_.sram() + (addr - SRAM_BASE), &v, 4);
  else
    uc_mem_write(uc_, addr, &v, 4);
}

// ---- faults, masks and exceptions ---------------------------------------------

void ArmCore::fault(const std::string &what) {
  m_.report(what);
  if (m_.exceptions().active(EXC_HARDFAULT)) {
    // A fault in the fault handler: the processor locks up.
    m_.note_stop("lockup");
    dead_ = true;
    return;
  }
  m_.exceptions().pend(EXC_HARDFAULT);
}

// Only MSR and CPS change the masks: they are read after a block that
// holds one (check_masks_), and after a debugger's step or write.
void ArmCore::sync_masks() {
  static constexpr int kMasks[] = {UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI};
  std::uint32_t masks[2];
  read_registers(uc_, kMasks, masks);
  set_masks(masks);
}

void ArmCore::set_masks(const std::uint32_t *masks) {
  check_masks_ = false;
  ExceptionEngine &e = m_.exceptions();
  e.set_primask(masks[0]);
  e.set_basepri(masks[1]);
}

// The PC where the engine stopped; the masks with it, in the same call, if
// the block that ran may have changed them.
std::uint32_t ArmCore::pc_and_masks() {
  if (!check_masks_) return reg(UC_ARM_REG_PC);
  static constexpr int kRegs[] = {UC_ARM_REG_PC, UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI};
  std::uint32_t r[3];
  read_registers(uc_, kRegs, r);
  set_masks(r + 1);
  return r[0];
}

// ---- exceptions -------------------------------------------------------------------

bool ArmCore::take_exceptions(std::uint32_t resume) {
  ExceptionEngine &e = m_.exceptions();
  bool entered = false;
  while (e.can_preempt()) {
    const unsigned n = e.acknowledge();
    if (n == ExceptionEngine::kNone) break;
    enter(n, resume);
    resume = kEnginePc;
    entered = true;
  }
  returned_ = false;
  return entered;
}

void ArmCore::enter(unsigned n, std::uint32_t resume) {
  loop_.forget();
  if (counts_) counts_->interrupted();
  sleep_.signal();
  if (kernel_) kernel_->exception_entered(m_.now(), n, returned_);
  returned_ = false;
  // The registers in one call each way (each call into the engine costs).
  static constexpr int kRead[] = {UC_ARM_REG_CONTROL, UC_ARM_REG_MSP, UC_ARM_REG_PSP, UC_ARM_REG_R0,
                                  UC_ARM_REG_R1,      UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R12,
                                  UC_ARM_REG_LR,      UC_ARM_REG_PC,  UC_ARM_REG_XPSR};
  EntryRegisters r;
  static_assert(sizeof r == sizeof(std::uint32_t) * std::size(kRead));
  read_registers(uc_, kRead, &r.control);
  if (resume != kEnginePc) r.frame[FRAME_PC] = resume;
  const Stacking s = stack_frame(r);
  write_words(s.frame, s.words, FRAME_BASIC_WORDS);
  // With lazy preservation the chip only reserves the floating-point words
  // and writes them at the handler's first floating-point instruction (if
  // any). They are written here at once, with the values that instruction
  // would find, and charged there (on_block).
  const bool lazy = s.extended && m_.fpu().lazy_preservation();
  if (s.extended) {
    std::uint32_t extended[FRAME_FP_WORDS];
    read_registers(uc_, kFrameFpRegs, extended);
    write_words(s.frame + 4 * FRAME_S0, extended, FRAME_FP_WORDS);
  }
  // The engine swaps the stack pointers when IPSR changes and clears FPCA
  // when CONTROL is written: IPSR first, then CONTROL, then both pointers.
  // The PC's bit 0 keeps the core in Thumb state (and, written from a hook,
  // makes the engine go on there).
  const std::uint32_t vtor = m_.bus().peek(SCB_BASE + SCB_O_VTOR) & SCB_VTOR_TBLOFF_M;
  static constexpr int kWrite[] = {UC_ARM_REG_IPSR, UC_ARM_REG_CONTROL, UC_ARM_REG_MSP,
                                   UC_ARM_REG_PSP,  UC_ARM_REG_LR,      UC_ARM_REG_PC};
  const std::uint32_t w[] = {n, s.control, s.msp, s.psp, s.exc_return, read32(vtor + 4 * n) | 1};
  write_registers(uc_, kWrite, w);
  const std::uint32_t cycles = chained_ ? kTailChainCycles : kEntryCycles + (s.extended && !lazy ? kFpFrameCycles : 0);
  chained_ = false;
  if (s.extended) lazy_fp_ = lazy;
  m_.advance_cycles(cycles);
}

// The engine stopped at an EXC_RETURN value in the PC.
void ArmCore::exception_return() {
  loop_.forget();
  if (counts_) counts_->resumed();
  sleep_.signal();
  ExceptionEngine &e = m_.exceptions();
  if (kernel_) kernel_->exception_returned(m_.now(), e.ipsr());
  returned_ = true;
  e.exception_return(e.ipsr());
  // An exception to take now tail-chains: no unstacking, and the entry
  // costs the chain's cycles alone.
  chained_ = e.can_preempt();
  static constexpr int kRead[] = {UC_ARM_REG_PC, UC_ARM_REG_MSP, UC_ARM_REG_PSP, UC_ARM_REG_CONTROL};
  std::uint32_t r[4];
  read_registers(uc_, kRead, r);
  const std::uint32_t exc_return = r[0] | 1, *stacks = r + 1, control = r[3];
  const std::uint32_t frame = frame_address(exc_return, stacks[0], stacks[1]);
  std::uint32_t words[FRAME_BASIC_WORDS];
  read_words(frame, words, FRAME_BASIC_WORDS);
  const bool fp = extended_frame(exc_return);
  if (fp) {
    std::uint32_t extended[FRAME_FP_WORDS];
    read_words(frame + 4 * FRAME_S0, extended, FRAME_FP_WORDS);
    write_registers(uc_, kFrameFpRegs, extended);
    loop_regs_.fp_changed();
  }
  const Unstacking u = unstack_frame(exc_return, control, stacks[0], stacks[1], words);
  static constexpr int kWrite[] = {UC_ARM_REG_IPSR, UC_ARM_REG_CONTROL, UC_ARM_REG_MSP,        UC_ARM_REG_PSP,
                                   UC_ARM_REG_R0,   UC_ARM_REG_R1,      UC_ARM_REG_R2,         UC_ARM_REG_R3,
                                   UC_ARM_REG_R12,  UC_ARM_REG_LR,      UC_ARM_REG_XPSR_NZCVQ, UC_ARM_REG_PC};
  const std::uint32_t w[] = {u.ipsr,
                             u.control,
                             u.msp,
                             u.psp,
                             u.frame[FRAME_R0],
                             u.frame[FRAME_R1],
                             u.frame[FRAME_R2],
                             u.frame[FRAME_R3],
                             u.frame[FRAME_R12],
                             u.frame[FRAME_LR],
                             u.frame[FRAME_XPSR],
                             u.frame[FRAME_PC] | 1};
  write_registers(uc_, kWrite, w);
  // A frame whose floating-point words were never saved is not read back.
  const std::uint32_t cycles = kReturnCycles + (fp && !lazy_fp_ ? kFpFrameCycles : 0);
  if (fp) lazy_fp_ = false;
  if (!chained_) m_.advance_cycles(cycles);
}

}  // namespace sim
