#include "sim/cortex/systick.h"

#include <algorithm>

namespace sim {

// Choices where the hardware's behaviour is not modelled in full:
// - Enabling starts from the current value; a value of 0 loads the reload
//   first. A write to VAL clears it and starts a full period from the
//   write. A reload of 0 stops the counter at its next wrap.
// - A change of CLKSOURCE while the counter runs takes effect at the next
//   wrap. A change of the counted clock's frequency keeps the time left in
//   the period under way rather than the count left (see retime()).

// ---- register map -----------------------------------------------------------

struct SysTick::RegisterMap {
  using R = Register<SysTick>;
  static constexpr Access RO = Access::kReadOnly, RW = Access::kReadWrite;
  static constexpr std::uint32_t kCtrlBits = SYSTICK_CTRL_ENABLE | SYSTICK_CTRL_TICKINT | SYSTICK_CTRL_CLKSOURCE;
  static constexpr R kRegs[] = {
      {SYSTICK_O_CTRL, "CTRL", 0, RW, kCtrlBits, &SysTick::ctrl_},  // COUNTFLAG: cleared by reading
      {SYSTICK_O_LOAD, "LOAD", 0, RW, SYSTICK_LOAD_M, &SysTick::load_},
      {SYSTICK_O_VAL, "VAL", 0, RW, 0},  // from the time; any write clears it
      {SYSTICK_O_CALIB, "CALIB", SYSTICK_CALIB_NOREF, RO, 0},
  };
};

SysTick::SysTick(Scheduler &scheduler, std::function<std::uint32_t()> processor_hz, Report report)
    : scheduler_(scheduler),
      processor_hz_(std::move(processor_hz)),
      block_(std::move(report), SYSTICK_BASE),
      wrap_event_([this] { wrap(); }) {
  reset();
}

void SysTick::set_reference_clock(const Clock &clock) {
  reference_ = &clock;
  clock.on_change([this, &clock] {
    if (reference_ == &clock && !(ctrl_ & SYSTICK_CTRL_CLKSOURCE)) retime();
  });
}

void SysTick::processor_clock_changed() {
  if (ctrl_ & SYSTICK_CTRL_CLKSOURCE) retime();
}

std::uint32_t SysTick::hz() const { return (ctrl_ & SYSTICK_CTRL_CLKSOURCE) ? processor_hz_() : reference_->hz(); }

// ---- counting -----------------------------------------------------------------

std::uint32_t SysTick::value() const {
  if (!(ctrl_ & SYSTICK_CTRL_ENABLE)) return static_cast<std::uint32_t>(zero_);
  const std::uint32_t f = hz();
  const Time now = scheduler_.now();
  if (now >= zero_) return 0;
  // Cycles left until the counter reaches 0, rounded up.
  const std::uint64_t left = time_to_cycles(zero_ - now + cycles_to_time(1, f) - 1, f);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(left, load_));
}

void SysTick::arm() { scheduler_.arm(wrap_event_, zero_); }

void SysTick::retime() {
  if (!(ctrl_ & SYSTICK_CTRL_ENABLE)) return;
  // The count left is read at the new frequency: the period under way ends
  // on the first cycle of the new clock at or after the time it was due
  // (sooner if that is more than a reload away); the periods after it count
  // the new clock.
  const std::uint32_t left = value();
  zero_ = scheduler_.now() + cycles_to_time(left == 0 ? 1 : left, hz());
  arm();
}

// ---- read ---------------------------------------------------------------------

Time SysTick::steady_until(std::uint32_t offset) const {
  switch (offset) {
    case SYSTICK_O_CTRL: return 0;
    case SYSTICK_O_VAL: return (ctrl_ & SYSTICK_CTRL_ENABLE) ? 0 : kNever;
    default: return kNever;
  }
}

std::uint32_t SysTick::read(std::uint32_t offset, unsigned) {
  const auto r = block_.read_register<RegisterMap::kRegs>(offset);
  if (!r) return 0;
  switch (offset) {
    case SYSTICK_O_CTRL: {
      const std::uint32_t v = ctrl_ | (countflag_ ? SYSTICK_CTRL_COUNTFLAG : 0);
      countflag_ = false;  // cleared by reading
      return v;
    }
    case SYSTICK_O_VAL: return value();
    default: return plain_read(*r.row, *this);
  }
}

std::uint32_t SysTick::peek(std::uint32_t offset) {
  if (offset == SYSTICK_O_CTRL) return ctrl_ | (countflag_ ? SYSTICK_CTRL_COUNTFLAG : 0);
  return read(offset, 4);
}

// ---- write --------------------------------------------------------------------

void SysTick::write(std::uint32_t offset, std::uint32_t value, unsigned) {
  const auto r = block_.write_register<RegisterMap::kRegs>(offset, value);
  if (!r) return;
  switch (offset) {
    case SYSTICK_O_CTRL: {
      const bool was_on = ctrl_ & SYSTICK_CTRL_ENABLE;
      const std::uint32_t before = this->value();
      plain_write(*r.row, *this, value);
      if ((ctrl_ & SYSTICK_CTRL_ENABLE) && !(ctrl_ & SYSTICK_CTRL_CLKSOURCE) && !reference_) {
        block_.report("SysTick enabled on its reference clock, which is not connected: it stays off");
        ctrl_ &= ~SYSTICK_CTRL_ENABLE;
      }
      const bool on = ctrl_ & SYSTICK_CTRL_ENABLE;
      if (on && !was_on) {
        const std::uint64_t first = before == 0 ? std::uint64_t{load_} + 1 : before;
        zero_ = scheduler_.now() + cycles_to_time(first, hz());
        arm();
      } else if (!on && was_on) {
        zero_ = before;  // the value held while stopped
        scheduler_.disarm(wrap_event_);
      }
      return;
    }
    case SYSTICK_O_LOAD: plain_write(*r.row, *this, value); return;
    default:  // VAL
      countflag_ = false;
      if (ctrl_ & SYSTICK_CTRL_ENABLE) {
        zero_ = scheduler_.now() + cycles_to_time(std::uint64_t{load_} + 1, hz());
        arm();
      } else {
        zero_ = 0;
      }
      return;
  }
}

// ---- event: the wrap ------------------------------------------------------------

void SysTick::wrap() {
  countflag_ = true;
  if ((ctrl_ & SYSTICK_CTRL_TICKINT) && interrupt) interrupt();
  if (load_ == 0) return;
  zero_ += cycles_to_time(std::uint64_t{load_} + 1, hz());
  arm();
}

// ---- reset --------------------------------------------------------------------

void SysTick::reset() {
  scheduler_.disarm(wrap_event_);
  reset_registers(RegisterMap::kRegs, *this);
  zero_ = 0;  // stopped at 0
  countflag_ = false;
}

}  // namespace sim
