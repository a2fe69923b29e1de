#include "sim/cortex/scb.h"

#include "sim/cortex/system_control_space.h"
#include "sim/core/register_map.h"

namespace sim {

// ---- register map -----------------------------------------------------------

namespace {
enum class Access { kRW, kRO, kW1C, kKeyed, kBytes };
}

struct Scb::RegisterMap {
  struct Reg {
    std::uint32_t offset;
    const char *name;
    std::uint32_t reset;
    Access access;
    std::uint32_t mask;         // bits kept of a write
    std::uint32_t Scb::*field;  // none: computed from the exception state, or constant
  };
  static constexpr std::uint32_t kScrBits = SCB_SCR_SEVONPEND | SCB_SCR_SLEEPDEEP | SCB_SCR_SLEEPONEXIT;
  static constexpr std::uint32_t kCcrBits = SCB_CCR_STKALIGN | SCB_CCR_BFHFNMIGN | SCB_CCR_DIV0TRP |
                                            SCB_CCR_UNALIGNTRP | SCB_CCR_USERSETMPEND | SCB_CCR_NONBASETHRDENA;
  static constexpr std::uint32_t kShcsrEnables = SCB_SHCSR_MEMFAULTENA | SCB_SHCSR_BUSFAULTENA | SCB_SHCSR_USGFAULTENA;
  static constexpr Reg kRegs[] = {
      {SCB_O_CPUID, "CPUID", SCB_CPUID_CORTEX_M4, Access::kRO, 0, nullptr},
      {SCB_O_ICSR, "ICSR", 0, Access::kRW, 0, nullptr},  // set and clear bits over the state
      {SCB_O_VTOR, "VTOR", 0, Access::kRW, SCB_VTOR_TBLOFF_M, &Scb::vtor_},
      {SCB_O_AIRCR, "AIRCR", 0, Access::kKeyed, SCB_AIRCR_PRIGROUP_M, &Scb::aircr_},
      {SCB_O_SCR, "SCR", 0, Access::kRW, kScrBits, &Scb::scr_},
      {SCB_O_CCR, "CCR", SCB_CCR_RESET, Access::kRW, kCcrBits, &Scb::ccr_},
      {SCB_O_SHPR1, "SHPR1", 0, Access::kBytes, 0, nullptr},  // priority bytes, any width, any byte
      {SCB_O_SHPR2, "SHPR2", 0, Access::kBytes, 0, nullptr},
      {SCB_O_SHPR3, "SHPR3", 0, Access::kBytes, 0, nullptr},
      {SCB_O_SHCSR, "SHCSR", 0, Access::kRW, kShcsrEnables, &Scb::shcsr_},  // and the read-only active bits
      {SCB_O_CFSR, "CFSR", 0, Access::kW1C, 0, nullptr},
      {SCB_O_HFSR, "HFSR", 0, Access::kW1C, 0, nullptr},
      {SCB_O_CPACR, "CPACR", 0, Access::kRW, SCB_CPACR_FPU_M, &Scb::cpacr_},
  };
  // Exception 4 + k owns byte k of SHPR1-3. The bytes of reserved
  // exceptions are not implemented: they read as zero.
  static constexpr unsigned kFirstShprException = EXC_MEMMANAGE;
  static constexpr unsigned kConfigurable[] = {EXC_MEMMANAGE, EXC_BUSFAULT, EXC_USAGEFAULT, EXC_SVCALL,
                                               EXC_DEBUGMON,  EXC_PENDSV,   EXC_SYSTICK};
  struct ActiveBit {
    unsigned exception;
    std::uint32_t bit;
  };
  static constexpr ActiveBit kActiveBits[] = {
      {EXC_MEMMANAGE, SCB_SHCSR_MEMFAULTACT}, {EXC_BUSFAULT, SCB_SHCSR_BUSFAULTACT},
      {EXC_USAGEFAULT, SCB_SHCSR_USGFAULTACT}, {EXC_SVCALL, SCB_SHCSR_SVCALLACT},
      {EXC_PENDSV, SCB_SHCSR_PENDSVACT},       {EXC_SYSTICK, SCB_SHCSR_SYSTICKACT},
  };

  // The priority bytes answer at every byte; the other registers only at
  // their own offset.
  static const Reg *find(std::uint32_t offset) {
    const Reg *r = find_register(kRegs, offset & ~3u);
    return r && (r->access == Access::kBytes || r->offset == offset) ? r : nullptr;
  }
  static bool configurable(unsigned n) {
    for (unsigned c : kConfigurable)
      if (c == n) return true;
    return false;
  }
};

Scb::Scb(ExceptionEngine &exceptions, std::function<void(const std::string &)> report)
    : exceptions_(exceptions), report_(std::move(report)) {
  reset();
}

std::uint32_t Scb::icsr() const {
  std::uint32_t v = exceptions_.ipsr();
  if (exceptions_.active_stack().size() <= 1) v |= SCB_ICSR_RETTOBASE;
  v |= (exceptions_.most_urgent_pending() << SCB_ICSR_VECTPENDING_S) & SCB_ICSR_VECTPENDING_M;
  if (exceptions_.interrupt_pending()) v |= SCB_ICSR_ISRPENDING;
  if (exceptions_.pending(EXC_NMI)) v |= SCB_ICSR_NMIPENDSET;
  if (exceptions_.pending(EXC_PENDSV)) v |= SCB_ICSR_PENDSVSET;
  if (exceptions_.pending(EXC_SYSTICK)) v |= SCB_ICSR_PENDSTSET;
  return v;
}

std::uint32_t Scb::handlers_active() const {
  std::uint32_t v = 0;
  for (const RegisterMap::ActiveBit &a : RegisterMap::kActiveBits)
    if (exceptions_.active(a.exception)) v |= a.bit;
  return v;
}

// ---- read ---------------------------------------------------------------------

std::uint32_t Scb::read(std::uint32_t offset, unsigned size) {
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r) {
    report_unmodelled_core_register(report_, SCB_BASE + offset, false);
    return 0;
  }
  if (r->access == Access::kBytes) {
    const unsigned first = RegisterMap::kFirstShprException + offset - SCB_O_SHPR1;
    std::uint32_t v = 0;
    for (unsigned i = 0; i < size; ++i) v |= std::uint32_t{exceptions_.priority_byte(first + i)} << (8 * i);
    return v;
  }
  switch (offset) {
    case SCB_O_ICSR: return icsr();
    case SCB_O_AIRCR: return SCB_AIRCR_VECTKEYSTAT | aircr_;
    case SCB_O_SHCSR: return shcsr_ | handlers_active();
    default: return r->field ? this->*(r->field) : r->reset;  // CFSR, HFSR: no fault status is kept
  }
}

// ---- write --------------------------------------------------------------------

void Scb::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r || r->access == Access::kRO) {
    report_unmodelled_core_register(report_, SCB_BASE + offset, true);
    return;
  }
  switch (r->access) {
    case Access::kBytes: {
      const unsigned first = RegisterMap::kFirstShprException + offset - SCB_O_SHPR1;
      for (unsigned i = 0; i < size; ++i)
        if (RegisterMap::configurable(first + i)) exceptions_.set_priority_byte(first + i, (value >> (8 * i)) & 0xFF);
      return;
    }
    case Access::kW1C: return;  // write one to clear: nothing is kept to clear
    case Access::kKeyed:
      if ((value & SCB_AIRCR_VECTKEY_M) == SCB_AIRCR_VECTKEY) this->*(r->field) = value & r->mask;
      return;
    default: break;
  }
  if (offset == SCB_O_ICSR) {
    // A set and a clear of one exception in one write leave it clear.
    if (value & SCB_ICSR_NMIPENDSET) exceptions_.pend(EXC_NMI);
    if (value & SCB_ICSR_PENDSVSET) exceptions_.pend(EXC_PENDSV);
    if (value & SCB_ICSR_PENDSVCLR) exceptions_.set_pending(EXC_PENDSV, false);
    if (value & SCB_ICSR_PENDSTSET) exceptions_.pend(EXC_SYSTICK);
    if (value & SCB_ICSR_PENDSTCLR) exceptions_.set_pending(EXC_SYSTICK, false);
    return;
  }
  this->*(r->field) = value & r->mask;
}

// ---- reset --------------------------------------------------------------------

void Scb::reset() {
  for (const RegisterMap::Reg &r : RegisterMap::kRegs)
    if (r.field) this->*(r.field) = r.reset;
}

}  // namespace sim
