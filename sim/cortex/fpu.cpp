/*
 * Serves the floating-point context registers from one table, whose rows tie an offset to a reset
 * value, a bit mask and the member that holds the register. Reads and writes first look up the
 * offset there and touch a member only through the row found; reset() works from the same rows.
 */
#include "sim/cortex/fpu.h"

namespace sim {

// ---- register map -----------------------------------------------------------

struct Fpu::RegisterMap {
  using R = Register<Fpu>;
  static constexpr Access RW = Access::kReadWrite;
  // Automatic and lazy state preservation are on at reset.
  static constexpr R kRegs[] = {
      {FPU_O_FPCCR, "FPCCR", FPU_FPCCR_RESET, RW, FPU_FPCCR_ASPEN | FPU_FPCCR_LSPEN | FPU_FPCCR_LSPACT, &Fpu::fpccr_},
      {FPU_O_FPCAR, "FPCAR", 0, RW, FPU_FPCAR_ADDRESS_M, &Fpu::fpcar_},
      {FPU_O_FPDSCR, "FPDSCR", 0, RW, FPU_FPDSCR_AHP | FPU_FPDSCR_DN | FPU_FPDSCR_FZ | FPU_FPDSCR_RMODE_M,
       &Fpu::fpdscr_},
  };
};

Fpu::Fpu(Report report) : block_(std::move(report), FPU_BASE) { reset(); }

// ---- read ---------------------------------------------------------------------

std::uint32_t Fpu::read(std::uint32_t offset, unsigned) {
  // An offset that yields no row reads as 0. The access size is ignored.
  const auto r = block_.read_register<RegisterMap::kRegs>(offset);
  return r ? plain_read(*r.row, *this) : 0;
}

// ---- write --------------------------------------------------------------------

void Fpu::write(std::uint32_t offset, std::uint32_t value, unsigned) {
  if (const auto r = block_.write_register<RegisterMap::kRegs>(offset, value)) plain_write(*r.row, *this, value);
}

// ---- reset --------------------------------------------------------------------

void Fpu::reset() { reset_registers(RegisterMap::kRegs, *this); }

}  // namespace sim
