// The nested vectored interrupt controller: the enable, pending and active
// bits and the priority bytes of the peripheral interrupts, over the
// exception engine's state, and the interrupt lines of the peripherals.
// A line is a level: its interrupt is pending while it is high, and again
// after the handler returns if it is still high. ICTR and STIR lie outside
// the NVIC's block; each is mapped on its own. The register state is the
// engine's, and resets with it.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "regs/nvic.h"
#include "sim/core/bus.h"
#include "sim/cortex/exception_engine.h"
#include "sim/cortex/system_control_space.h"

namespace sim {

class Nvic : public Device {
 public:
  static constexpr std::uint32_t kSize = NVIC_O_IPR + NVIC_IPR_BYTES;

  Nvic(ExceptionEngine &exceptions, Report report);

  // ---- Device: the block at NVIC_BASE ------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;
  // The registers outside the block: ICTR at SCS_BASE + SCB_ICTR, STIR at
  // NVIC_BASE + NVIC_O_STIR.
  Device &ictr() { return ictr_; }
  Device &stir() { return stir_; }

  // ---- events ------------------------------------------------------------------
  // Peripheral interrupt line irq (0 is exception 16) is now high or low.
  // Every conversion and every timeout moves a line: kept inline.
  void set_irq_line(unsigned irq, bool high) {
    const unsigned n = ExceptionEngine::kIrq0 + irq;
    if (high && !line_[n]) exceptions_.pend(n);
    line_[n] = high;
  }
  // Exception n has returned (wired to the engine).
  void exception_returned(unsigned n);

 private:
  struct RegisterMap;
  std::uint32_t bank_word(std::uint32_t bank, std::uint32_t offset) const;

  ExceptionEngine &exceptions_;
  CoreRegisterBlock block_;
  std::bitset<ExceptionEngine::kMaxExceptions> line_;  // by exception number
  LoneCoreRegister ictr_, stir_;
};

}  // namespace sim
