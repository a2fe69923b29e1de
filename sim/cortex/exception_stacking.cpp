/*
 * Works out exception entry and return as pure functions on register values. EXC_RETURN carries
 * the stack, mode and frame size from stack_frame() to unstack_frame(), and a bit in the saved
 * xPSR carries the alignment.
 */
#include "sim/cortex/exception_stacking.h"

namespace sim {

Stacking stack_frame(const EntryRegisters &r) {
  const std::uint32_t xpsr = r.frame[FRAME_XPSR];
  const bool thread = (xpsr & XPSR_EXCEPTION_M) == 0;
  const bool psp = thread && (r.control & CONTROL_SPSEL);
  const bool fp = r.control & CONTROL_FPCA;
  std::uint32_t frame = (psp ? r.psp : r.msp) - (fp ? FRAME_EXTENDED_BYTES : FRAME_BASIC_BYTES);
  // From a stack pointer of 0x20001004, a 32-byte frame would start at 0x20000FE4; it moves down
  // to 0x20000FE0 and the flag records the 4 bytes skipped.
  const bool aligned = frame & 4;
  frame &= ~7u;
  Stacking s{};
  s.frame = frame;
  s.extended = fp;
  for (unsigned i = 0; i < FRAME_BASIC_WORDS; ++i) s.words[i] = r.frame[i];
  s.words[FRAME_PC] &= ~1u;
  s.words[FRAME_XPSR] = (xpsr & ~FRAME_XPSR_ALIGNED) | (aligned ? FRAME_XPSR_ALIGNED : 0);
  s.control = r.control & ~(CONTROL_SPSEL | CONTROL_FPCA);
  s.msp = psp ? r.msp : frame;
  s.psp = psp ? frame : r.psp;
  s.exc_return =
      EXC_RETURN_BASE | (fp ? 0 : EXC_RETURN_BASIC) | (thread ? EXC_RETURN_THREAD : 0) | (psp ? EXC_RETURN_PSP : 0);
  return s;
}

Unstacking unstack_frame(std::uint32_t exc_return, std::uint32_t control, std::uint32_t msp, std::uint32_t psp,
                         const std::uint32_t (&words)[FRAME_BASIC_WORDS]) {
  const bool on_psp = exc_return & EXC_RETURN_PSP;
  const bool thread = exc_return & EXC_RETURN_THREAD;
  const bool fp = extended_frame(exc_return);
  std::uint32_t sp = (on_psp ? psp : msp) + (fp ? FRAME_EXTENDED_BYTES : FRAME_BASIC_BYTES);
  // Undoes that step: 0x20000FE0 + 32 = 0x20001000, and setting bit 2 gives 0x20001004. The OR
  // acts as an addition only because the frame is 8-byte aligned.
  if (words[FRAME_XPSR] & FRAME_XPSR_ALIGNED) sp |= 4;
  Unstacking u{};
  u.ipsr = thread ? 0 : words[FRAME_XPSR] & XPSR_EXCEPTION_M;
  u.control =
      (control & ~(CONTROL_SPSEL | CONTROL_FPCA)) | (thread && on_psp ? CONTROL_SPSEL : 0) | (fp ? CONTROL_FPCA : 0);
  u.msp = on_psp ? msp : sp;
  u.psp = on_psp ? sp : psp;
  for (unsigned i = 0; i < FRAME_BASIC_WORDS; ++i) u.frame[i] = words[i];
  u.frame[FRAME_PC] &= ~1u;
  return u;
}

}  // namespace sim
