/*
 * Answers loads and stores to the system control block by finding the offset in a table of
 * registers, then handling apart the few that need more than a stored word. Plain registers live
 * in members the table points at; pending bits, active bits and handler priorities stay in the
 * exception engine, so a read puts them together afresh and a write goes through to it.
 * Construction and reset() both load the table's reset values and bring the engine's SEVONPEND
 * setting back in step with SCR.
 */
#include "sim/cortex/scb.h"

#include <algorithm>

namespace sim {

// ---- register map -----------------------------------------------------------

struct Scb::RegisterMap {
  using R = Register<Scb>;
  static constexpr Access RO = Access::kReadOnly, RW = Access::kReadWrite, W1C = Access::kWriteOneToClear;
  static constexpr bool kBytes = true;
  static constexpr std::uint32_t kScrBits = SCB_SCR_SEVONPEND | SCB_SCR_SLEEPDEEP | SCB_SCR_SLEEPONEXIT;
  static constexpr std::uint32_t kCcrBits = SCB_CCR_STKALIGN | SCB_CCR_BFHFNMIGN | SCB_CCR_DIV0TRP |
                                            SCB_CCR_UNALIGNTRP | SCB_CCR_USERSETMPEND | SCB_CCR_NONBASETHRDENA;
  static constexpr std::uint32_t kShcsrEnables = SCB_SHCSR_MEMFAULTENA | SCB_SHCSR_BUSFAULTENA | SCB_SHCSR_USGFAULTENA;
  // AIRCR takes a write only with its key. CFSR and HFSR keep no fault
  // status: they read 0 and a write clears nothing.
  static constexpr R kRegs[] = {
      {SCB_O_CPUID, "CPUID", SCB_CPUID_CORTEX_M4, RO, 0},
      {SCB_O_ICSR, "ICSR", 0, RW, 0},  // set and clear bits over the state
      {SCB_O_VTOR, "VTOR", 0, RW, SCB_VTOR_TBLOFF_M, &Scb::vtor_},
      {SCB_O_AIRCR, "AIRCR", 0, RW, SCB_AIRCR_PRIGROUP_M, &Scb::aircr_},
      {SCB_O_SCR, "SCR", 0, RW, kScrBits, &Scb::scr_},
      {SCB_O_CCR, "CCR", SCB_CCR_RESET, RW, kCcrBits, &Scb::ccr_},
      {SCB_O_SHPR1, "SHPR1", 0, RW, 0, nullptr, 1, kBytes},  // priority bytes, any width, any byte
      {SCB_O_SHPR2, "SHPR2", 0, RW, 0, nullptr, 1, kBytes},
      {SCB_O_SHPR3, "SHPR3", 0, RW, 0, nullptr, 1, kBytes},
      {SCB_O_SHCSR, "SHCSR", 0, RW, kShcsrEnables, &Scb::shcsr_},  // and the read-only active bits
      {SCB_O_CFSR, "CFSR", 0, W1C, 0},
      {SCB_O_HFSR, "HFSR", 0, W1C, 0},
      {SCB_O_CPACR, "CPACR", 0, RW, SCB_CPACR_FPU_M, &Scb::cpacr_},
  };
  // Exception 4 + k owns byte k of SHPR1-3.
  static constexpr unsigned kFirstShprException = EXC_MEMMANAGE;
  static constexpr std::uint32_t kShprEnd = SCB_O_SHPR3 + 4;
  // Pairs are listed because the bits do not follow the exception numbers: exceptions 4, 5 and 6
  // have bits 0, 1 and 3.
  struct ActiveBit {
    unsigned exception;
    std::uint32_t bit;
  };
  static constexpr ActiveBit kActiveBits[] = {
      {EXC_MEMMANAGE, SCB_SHCSR_MEMFAULTACT},  {EXC_BUSFAULT, SCB_SHCSR_BUSFAULTACT},
      {EXC_USAGEFAULT, SCB_SHCSR_USGFAULTACT}, {EXC_SVCALL, SCB_SHCSR_SVCALLACT},
      {EXC_PENDSV, SCB_SHCSR_PENDSVACT},       {EXC_SYSTICK, SCB_SHCSR_SYSTICKACT},
  };
};

// reset() calls into the engine, so the engine must be fully constructed before this object.
Scb::Scb(ExceptionEngine &exceptions, Report report) : exceptions_(exceptions), block_(std::move(report), SCB_BASE) {
  reset();
}

std::uint32_t Scb::icsr() const {
  std::uint32_t v = exceptions_.ipsr();
  // With one active exception its return goes back to thread level. With two, as when SysTick has
  // preempted SVCall, it goes to another handler and the bit stays 0.
  if (exceptions_.active_stack().size() <= 1) v |= SCB_ICSR_RETTOBASE;
  // PendSV, exception 14, gives 14 << 12 = 0xE000.
  v |= (exceptions_.most_urgent_pending() << SCB_ICSR_VECTPENDING_S) & SCB_ICSR_VECTPENDING_M;
  if (exceptions_.interrupt_pending()) v |= SCB_ICSR_ISRPENDING;
  if (exceptions_.pending(EXC_NMI)) v |= SCB_ICSR_NMIPENDSET;
  if (exceptions_.pending(EXC_PENDSV)) v |= SCB_ICSR_PENDSVSET;
  if (exceptions_.pending(EXC_SYSTICK)) v |= SCB_ICSR_PENDSTSET;
  return v;
}

// SVCall preempted by SysTick leaves both active, which gives bits 7 and 11, 0x880.
std::uint32_t Scb::handlers_active() const {
  std::uint32_t v = 0;
  for (const RegisterMap::ActiveBit &a : RegisterMap::kActiveBits)
    if (exceptions_.active(a.exception)) v |= a.bit;
  return v;
}

// ---- read ---------------------------------------------------------------------

std::uint32_t Scb::read(std::uint32_t offset, unsigned size) {
  const auto r = block_.read_register<RegisterMap::kRegs>(offset);
  if (!r) return 0;
  // The switch takes the row's offset, not the caller's: an access to SHPR3 + 2 must still select
  // SHPR3. The caller's offset then picks the byte: 4 + 8 + 2 = exception 14, PendSV.
  switch (r->offset) {
    case SCB_O_SHPR1:
    case SCB_O_SHPR2:
    case SCB_O_SHPR3: return exceptions_.priority_bytes(RegisterMap::kFirstShprException + offset - SCB_O_SHPR1, size);
    case SCB_O_ICSR: return icsr();
    // The key field reads back as a different value from the one a write needs, so software must
    // replace it in a read-modify-write.
    case SCB_O_AIRCR: return SCB_AIRCR_VECTKEYSTAT | aircr_;
    case SCB_O_SHCSR: return shcsr_ | handlers_active();
    default: return plain_read(*r.row, *this);
  }
}

// ---- write --------------------------------------------------------------------

void Scb::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  // Every context switch pends PendSV here: ICSR is found without the map.
  if (offset == SCB_O_ICSR) return write_icsr(value);
  const auto r = block_.write_register<RegisterMap::kRegs>(offset, value);
  if (!r) return;
  switch (r->offset) {
    // A 4-byte write at SHPR3 + 2 is cut to 2 bytes, exceptions 14 and 15. Uncut, it would run on
    // into exception 16, the first peripheral interrupt.
    case SCB_O_SHPR1:
    case SCB_O_SHPR2:
    case SCB_O_SHPR3:
      // The bytes past SHPR3 are no system handler's.
      exceptions_.write_priority_bytes(RegisterMap::kFirstShprException + offset - SCB_O_SHPR1, value,
                                       std::min(size, RegisterMap::kShprEnd - offset));
      return;
    case SCB_O_AIRCR:
      // A wrong key drops the whole write, and PRIGROUP keeps its value.
      if ((value & SCB_AIRCR_VECTKEY_M) == SCB_AIRCR_VECTKEY) plain_write(*r.row, *this, value);
      return;
    case SCB_O_SCR:
      plain_write(*r.row, *this, value);
      // The engine is told after the store, from the masked scr_, so both hold the same setting.
      exceptions_.set_sev_on_pend(scr_ & SCB_SCR_SEVONPEND);
      return;
    default: plain_write(*r.row, *this, value); return;  // CFSR, HFSR: nothing is kept to clear
  }
}

// Bits written as 0 change nothing, so software can pend one exception without reading ICSR first.
void Scb::write_icsr(std::uint32_t value) {
  // A set and a clear of one exception in one write leave it clear.
  if (value & SCB_ICSR_NMIPENDSET) exceptions_.pend(EXC_NMI);
  if (value & SCB_ICSR_PENDSVSET) exceptions_.pend(EXC_PENDSV);
  if (value & SCB_ICSR_PENDSVCLR) exceptions_.set_pending(EXC_PENDSV, false);
  if (value & SCB_ICSR_PENDSTSET) exceptions_.pend(EXC_SYSTICK);
  if (value & SCB_ICSR_PENDSTCLR) exceptions_.set_pending(EXC_SYSTICK, false);
}

// ---- reset --------------------------------------------------------------------

void Scb::reset() {
  // Registers with no member in their row, such as ICSR and SHPR1-3, are engine state and are not
  // reset here.
  reset_registers(RegisterMap::kRegs, *this);
  exceptions_.set_sev_on_pend(false);
}

}  // namespace sim
