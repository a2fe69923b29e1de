#include "sim/cortex/nvic.h"

#include "regs/memmap.h"
#include "regs/scb.h"

namespace sim {

// ---- register map -----------------------------------------------------------

struct Nvic::RegisterMap {
  using R = Register<Nvic>;
  static constexpr Access RO = Access::kReadOnly, WO = Access::kWriteOnly, W1S = Access::kWriteOneToSet,
                          W1C = Access::kWriteOneToClear, RW = Access::kReadWrite;
  static constexpr bool kBytes = true;
  static constexpr unsigned kBankWords = NVIC_BANK_BYTES / 4;
  // The bit banks (one bit per interrupt) read the state they set or clear;
  // they start clear, as do the priorities. Every bank answers at any byte.
  static constexpr R kRegs[] = {
      {NVIC_O_ISER, "ISER", 0, W1S, kAllBits, nullptr, kBankWords, kBytes},  // the enable bits
      {NVIC_O_ICER, "ICER", 0, W1C, kAllBits, nullptr, kBankWords, kBytes},
      {NVIC_O_ISPR, "ISPR", 0, W1S, kAllBits, nullptr, kBankWords, kBytes},  // the pending bits
      {NVIC_O_ICPR, "ICPR", 0, W1C, kAllBits, nullptr, kBankWords, kBytes},
      {NVIC_O_IABR, "IABR", 0, RO, kAllBits, nullptr, kBankWords, kBytes},        // the active bits
      {NVIC_O_IPR, "IPR", 0, RW, kAllBits, nullptr, NVIC_IPR_BYTES / 4, kBytes},  // the priority bytes
  };
  static_assert(NVIC_BANK_BYTES % 4 == 0 && NVIC_IPR_BYTES % 4 == 0);
  // Outside the block, each a window of its own (an address, not an offset).
  static constexpr R kIctr = {SCS_BASE + SCB_ICTR, "ICTR", 0, RO, kAllBits};
  static constexpr R kStir = {NVIC_BASE + NVIC_O_STIR, "STIR", 0, WO, NVIC_STIR_INTID_M};
};

Nvic::Nvic(ExceptionEngine &exceptions, Report report)
    : exceptions_(exceptions),
      block_(report, NVIC_BASE),
      ictr_(
          RegisterMap::kIctr.offset, [this] { return (exceptions_.irq_count() + 31) / 32 - 1; }, nullptr, report),
      stir_(
          RegisterMap::kStir.offset, nullptr,
          [this](std::uint32_t value) {
            const unsigned irq = value & RegisterMap::kStir.mask;
            if (irq < exceptions_.irq_count()) exceptions_.pend(ExceptionEngine::kIrq0 + irq);
          },
          report) {}

// ---- read ---------------------------------------------------------------------

std::uint32_t Nvic::bank_word(std::uint32_t bank, std::uint32_t offset) const {
  const unsigned first = ExceptionEngine::kIrq0 + (offset - bank) * 8;
  const unsigned end = ExceptionEngine::kIrq0 + exceptions_.irq_count();
  std::uint32_t v = 0;
  for (unsigned i = 0; i < 32 && first + i < end; ++i) {
    const unsigned n = first + i;
    bool bit;
    switch (bank) {
      case NVIC_O_ISER:
      case NVIC_O_ICER: bit = exceptions_.enabled(n); break;
      case NVIC_O_ISPR:
      case NVIC_O_ICPR: bit = exceptions_.pending(n); break;
      default: bit = exceptions_.active(n); break;
    }
    v |= std::uint32_t{bit} << i;
  }
  return v;
}

std::uint32_t Nvic::read(std::uint32_t offset, unsigned size) {
  const auto r = block_.read_register<RegisterMap::kRegs>(offset);
  if (!r) return 0;
  if (r->offset == NVIC_O_IPR) return exceptions_.priority_bytes(ExceptionEngine::kIrq0 + offset - NVIC_O_IPR, size);
  return bank_word(r->offset, offset);
}

// ---- write --------------------------------------------------------------------

void Nvic::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  const auto r = block_.write_register<RegisterMap::kRegs>(offset, value);
  if (!r) return;
  if (r->offset == NVIC_O_IPR) {
    exceptions_.write_priority_bytes(ExceptionEngine::kIrq0 + offset - NVIC_O_IPR, value, size);
    return;
  }
  // Write one to set, write one to clear: zero bits change nothing.
  const unsigned first = ExceptionEngine::kIrq0 + (offset - r->offset) * 8;
  const unsigned end = ExceptionEngine::kIrq0 + exceptions_.irq_count();
  for (unsigned i = 0; i < 32; ++i) {
    const unsigned n = first + i;
    if (!(value & (1u << i)) || n >= end) continue;
    switch (r->offset) {
      case NVIC_O_ISER: exceptions_.set_enabled(n, true); break;
      case NVIC_O_ICER: exceptions_.set_enabled(n, false); break;
      case NVIC_O_ISPR: exceptions_.pend(n); break;
      default: exceptions_.set_pending(n, line_[n]); break;  // ICPR: a line still high pends again
    }
  }
}

// ---- events: returns ----------------------------------------------------------

void Nvic::exception_returned(unsigned n) {
  if (n >= ExceptionEngine::kIrq0 && line_[n]) exceptions_.pend(n);
}

}  // namespace sim
