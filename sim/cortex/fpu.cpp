#include "sim/cortex/fpu.h"

#include "sim/cortex/system_control_space.h"
#include "sim/core/register_map.h"

namespace sim {

// ---- register map -----------------------------------------------------------

namespace {
enum class Access { kRW };
}

struct Fpu::RegisterMap {
  struct Reg {
    std::uint32_t offset;
    const char *name;
    std::uint32_t reset;
    Access access;
    std::uint32_t mask;  // bits kept of a write
    std::uint32_t Fpu::*field;
  };
  // Automatic and lazy state preservation are on at reset.
  static constexpr Reg kRegs[] = {
      {FPU_O_FPCCR, "FPCCR", FPU_FPCCR_RESET, Access::kRW, FPU_FPCCR_ASPEN | FPU_FPCCR_LSPEN | FPU_FPCCR_LSPACT,
       &Fpu::fpccr_},
      {FPU_O_FPCAR, "FPCAR", 0, Access::kRW, FPU_FPCAR_ADDRESS_M, &Fpu::fpcar_},
      {FPU_O_FPDSCR, "FPDSCR", 0, Access::kRW, FPU_FPDSCR_AHP | FPU_FPDSCR_DN | FPU_FPDSCR_FZ | FPU_FPDSCR_RMODE_M,
       &Fpu::fpdscr_},
  };
  static const Reg *find(std::uint32_t offset) { return find_register(kRegs, offset); }
};

Fpu::Fpu(std::function<void(const std::string &)> report) : report_(std::move(report)) { reset(); }

// ---- read ---------------------------------------------------------------------

std::uint32_t Fpu::read(std::uint32_t offset, unsigned) {
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r) {
    report_unmodelled_core_register(report_, FPU_BASE + offset, false);
    return 0;
  }
  return this->*(r->field);
}

// ---- write --------------------------------------------------------------------

void Fpu::write(std::uint32_t offset, std::uint32_t value, unsigned) {
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r) {
    report_unmodelled_core_register(report_, FPU_BASE + offset, true);
    return;
  }
  this->*(r->field) = value & r->mask;
}

// ---- reset --------------------------------------------------------------------

void Fpu::reset() {
  for (const RegisterMap::Reg &r : RegisterMap::kRegs) this->*(r.field) = r.reset;
}

}  // namespace sim
