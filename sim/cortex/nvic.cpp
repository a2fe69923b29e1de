#include "sim/cortex/nvic.h"

#include "regs/memmap.h"
#include "regs/scb.h"

namespace sim {

// ---- register map -----------------------------------------------------------

namespace {
enum class Access { kW1S, kW1C, kRO, kWO, kBytes };
}

struct Nvic::RegisterMap {
  struct Reg {
    std::uint32_t offset;
    const char *name;
    std::uint32_t reset;
    Access access;
    std::uint32_t span;  // bytes it covers: a bank of words, one bit per interrupt, or the priority bytes
  };
  // The bit banks read the state they set or clear; they start clear, as do
  // the priorities.
  static constexpr Reg kRegs[] = {
      {NVIC_O_ISER, "ISER", 0, Access::kW1S, NVIC_BANK_BYTES},  // the enable bits
      {NVIC_O_ICER, "ICER", 0, Access::kW1C, NVIC_BANK_BYTES},
      {NVIC_O_ISPR, "ISPR", 0, Access::kW1S, NVIC_BANK_BYTES},  // the pending bits
      {NVIC_O_ICPR, "ICPR", 0, Access::kW1C, NVIC_BANK_BYTES},
      {NVIC_O_IABR, "IABR", 0, Access::kRO, NVIC_BANK_BYTES},   // the active bits
      {NVIC_O_IPR, "IPR", 0, Access::kBytes, NVIC_IPR_BYTES},   // any width, any byte
  };
  // Outside the block, each a window of its own (an address, not an offset).
  static constexpr Reg kIctr = {SCS_BASE + SCB_ICTR, "ICTR", 0, Access::kRO, 4};
  static constexpr Reg kStir = {NVIC_BASE + NVIC_O_STIR, "STIR", 0, Access::kWO, 4};

  static const Reg *find(std::uint32_t offset) {
    for (const Reg &r : kRegs)
      if (offset - r.offset < r.span) return &r;
    return nullptr;
  }
};

Nvic::Nvic(ExceptionEngine &exceptions, std::function<void(const std::string &)> report)
    : exceptions_(exceptions),
      report_(std::move(report)),
      ictr_(RegisterMap::kIctr.offset, [this] { return (exceptions_.irq_count() + 31) / 32 - 1; }, nullptr, report_),
      stir_(RegisterMap::kStir.offset, nullptr,
            [this](std::uint32_t value) {
              const unsigned irq = value & NVIC_STIR_INTID_M;
              if (irq < exceptions_.irq_count()) exceptions_.pend(ExceptionEngine::kIrq0 + irq);
            },
            report_) {}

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
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r) {
    report_unmodelled_core_register(report_, NVIC_BASE + offset, false);
    return 0;
  }
  if (r->access == Access::kBytes) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < size; ++i)
      v |= std::uint32_t{exceptions_.priority_byte(ExceptionEngine::kIrq0 + offset - NVIC_O_IPR + i)} << (8 * i);
    return v;
  }
  return bank_word(r->offset, offset);
}

// ---- write --------------------------------------------------------------------

void Nvic::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r || r->access == Access::kRO) {
    report_unmodelled_core_register(report_, NVIC_BASE + offset, true);
    return;
  }
  if (r->access == Access::kBytes) {
    for (unsigned i = 0; i < size; ++i)
      exceptions_.set_priority_byte(ExceptionEngine::kIrq0 + offset - NVIC_O_IPR + i, (value >> (8 * i)) & 0xFF);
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

// ---- events: interrupt lines and returns ---------------------------------------

void Nvic::set_irq_line(unsigned irq, bool high) {
  const unsigned n = ExceptionEngine::kIrq0 + irq;
  if (high && !line_[n]) exceptions_.pend(n);
  line_[n] = high;
}

void Nvic::exception_returned(unsigned n) {
  if (n >= ExceptionEngine::kIrq0 && line_[n]) exceptions_.pend(n);
}

}  // namespace sim
