/*
 * Computes the cycle count on demand instead of ticking it. The base is a count together with the
 * time, clock and in-flight cycles it was taken at, and count() adds what has run since. A change
 * of the gate bits or of the clock takes the count under the old state first and then hands it to
 * rebase(), so the count carries on without a jump.
 */
#include "sim/cortex/dwt.h"

namespace sim {

// ---- register map -----------------------------------------------------------

struct Dwt::RegisterMap {
  using R = Register<Dwt>;
  static constexpr Access RW = Access::kReadWrite;
  // Four comparators, as the core has (not modelled).
  static constexpr R kRegs[] = {
      {DWT_O_CTRL, "DWT_CTRL", DWT_CTRL_NUMCOMP_4, RW, DWT_CTRL_CYCCNTENA, &Dwt::ctrl_},
      {DWT_O_CYCCNT, "DWT_CYCCNT", 0, RW, kAllBits},  // from the time
  };
};

Dwt::Dwt(Scheduler &scheduler, std::function<std::uint32_t()> processor_hz, Report report)
    : scheduler_(scheduler),
      processor_hz_(std::move(processor_hz)),
      block_(report, DWT_BASE),
      demcr_register_(
          DEMCR, [this] { return demcr_; },
          [this](std::uint32_t v) {
            // Taken before demcr_ changes: once TRCENA is cleared, count() would return the old
            // base and lose the cycles run since.
            const std::uint32_t now = count();
            demcr_ = v;
            rebase(now);
          },
          report) {
  reset();
}

// ---- counting -----------------------------------------------------------------

std::uint32_t Dwt::count() const {
  if (!counting()) return base_count_;
  const std::uint64_t cycles = time_to_cycles(scheduler_.now() - since_, hz_);
  // Cycles in flight at the base are already in base_count_. With 20 in flight then, a block that
  // charges 50 at its end leaves none in flight: 50 + (0 - 20) = 30 new cycles. The cast wraps the
  // sum at 32 bits.
  return static_cast<std::uint32_t>(base_count_ + cycles + static_cast<std::uint64_t>(flight() - base_flight_));
}

void Dwt::rebase(std::uint32_t count) {
  base_count_ = count;
  since_ = scheduler_.now();
  hz_ = processor_hz_();
  base_flight_ = counting() ? flight() : 0;
}

// count() still converts with the old hz_; rebase() fetches the new one afterwards.
void Dwt::processor_clock_changed() { rebase(count()); }

// ---- read ---------------------------------------------------------------------

std::uint32_t Dwt::read(std::uint32_t offset, unsigned) {
  const auto r = block_.read_register<RegisterMap::kRegs>(offset);
  if (!r) return 0;
  return offset == DWT_O_CYCCNT ? count() : plain_read(*r.row, *this);
}

Time Dwt::steady_until(std::uint32_t offset) const { return offset == DWT_O_CYCCNT && counting() ? 0 : kNever; }

// ---- write --------------------------------------------------------------------

void Dwt::write(std::uint32_t offset, std::uint32_t value, unsigned) {
  const auto r = block_.write_register<RegisterMap::kRegs>(offset, value);
  if (!r) return;
  if (offset == DWT_O_CYCCNT) return rebase(value);
  const std::uint32_t now = count();
  plain_write(*r.row, *this, value);
  rebase(now);
}

// ---- reset --------------------------------------------------------------------

void Dwt::reset() {
  reset_registers(RegisterMap::kRegs, *this);
  demcr_ = 0;
  base_count_ = 0;  // stopped: the clock is asked for when it starts
}

}  // namespace sim
