#include "sim/models/timer.h"

#include <algorithm>
#include <cstdio>

#include "regs/timer.h"
#include "sim/core/register_map.h"

namespace sim {


// Choices where the hardware's behaviour is not modelled in full:
// - Enabling a subtimer starts a fresh period from its load value; stopping
//   it freezes the count. A load written while it runs is used from the next
//   reload on.
// - A one-shot time-out stops the subtimer, clears its enable bit and leaves
//   the load value in the count.
// - PWM output: high while the count is above the match value, low from the
//   count reaching the match value until the reload (not inverted). A match
//   value at or above the load keeps it low. The output is a level computed
//   from the count, so a match written mid-period takes effect at once.
// - Outside PWM mode the output stays low. Time-outs set their flag in every
//   mode. No prescaler, no capture modes, no count-up.

// ---- register map -----------------------------------------------------------

enum class Access { kRW, kRO, kW1C };

struct Timer::RegisterMap {
  struct Reg {
    std::uint32_t offset;
    const char *name;
    std::uint32_t reset;
    Access access;
    std::uint32_t mask;           // bits that exist
    std::uint32_t Timer::*field;  // none: computed from the count
  };
  static constexpr Reg kRegs[] = {
      {TIMER_O_CFG, "CFG", 0x00000000, Access::kRW, 0x00000007, &Timer::cfg_},
      {TIMER_O_TAMR, "TAMR", 0x00000000, Access::kRW, 0x0000FFFF, &Timer::tamr_},
      {TIMER_O_TBMR, "TBMR", 0x00000000, Access::kRW, 0x0000FFFF, &Timer::tbmr_},
      {TIMER_O_CTL, "CTL", 0x00000000, Access::kRW, 0x00007F7F, &Timer::ctl_},
      {TIMER_O_IMR, "IMR", 0x00000000, Access::kRW, 0x0000FFFF, &Timer::imr_},
      {TIMER_O_RIS, "RIS", 0x00000000, Access::kRO, 0x00000000, &Timer::ris_},
      {TIMER_O_MIS, "MIS", 0x00000000, Access::kRO, 0x00000000, nullptr},
      {TIMER_O_ICR, "ICR", 0x00000000, Access::kW1C, 0x0000FFFF, &Timer::ris_},
      {TIMER_O_TAILR, "TAILR", 0xFFFFFFFF, Access::kRW, 0xFFFFFFFF, &Timer::tailr_},
      {TIMER_O_TBILR, "TBILR", 0x0000FFFF, Access::kRW, 0x0000FFFF, &Timer::tbilr_},
      {TIMER_O_TAMATCHR, "TAMATCHR", 0xFFFFFFFF, Access::kRW, 0xFFFFFFFF, &Timer::tamatchr_},
      {TIMER_O_TBMATCHR, "TBMATCHR", 0x0000FFFF, Access::kRW, 0x0000FFFF, &Timer::tbmatchr_},
      {TIMER_O_TAR, "TAR", 0xFFFFFFFF, Access::kRO, 0x00000000, nullptr},
      {TIMER_O_TBR, "TBR", 0x0000FFFF, Access::kRO, 0x00000000, nullptr},
      {TIMER_O_TAV, "TAV", 0xFFFFFFFF, Access::kRO, 0x00000000, nullptr},
      {TIMER_O_TBV, "TBV", 0x0000FFFF, Access::kRO, 0x00000000, nullptr},
      {TIMER_O_ADCEV, "ADCEV", 0x00000000, Access::kRW, 0x0000FFFF, &Timer::adcev_},
  };
  static constexpr std::uint32_t kCtlModelled = TIMER_CTL_TAEN | TIMER_CTL_TAOTE | TIMER_CTL_TBEN | TIMER_CTL_TBOTE;
  static constexpr std::uint32_t kIntModelled = TIMER_INT_TATO | TIMER_INT_TBTO;
  static constexpr std::uint32_t kAdcevModelled = TIMER_ADCEV_TATOADCEN | TIMER_ADCEV_TBTOADCEN;

  static constexpr std::uint32_t kEnable[2] = {TIMER_CTL_TAEN, TIMER_CTL_TBEN};
  static constexpr std::uint32_t kTrigger[2] = {TIMER_CTL_TAOTE, TIMER_CTL_TBOTE};
  static constexpr std::uint32_t kTimeout[2] = {TIMER_INT_TATO, TIMER_INT_TBTO};
  static constexpr std::uint32_t kAdcEvent[2] = {TIMER_ADCEV_TATOADCEN, TIMER_ADCEV_TBTOADCEN};
  // Interrupt status bits that drive the line of subtimer A and of B.
  static constexpr std::uint32_t kLine[2] = {0x000000FF, 0x0000FF00};

  static const Reg *find(std::uint32_t offset) { return find_register(kRegs, offset); }
};

Timer::Timer(Machine &machine, std::string name)
    : machine_(machine), name_(std::move(name)), sub_{Sub([this] { fire(kA); }), Sub([this] { fire(kB); })} {
  machine.on_clock_change([this] { clock_changed(); });
  reset();
}

void Timer::report(const char *what, std::uint32_t offset) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %s at 0x%03X", name_.c_str(), what, offset);
  machine_.report(text);
}

// ---- counting ---------------------------------------------------------------

std::uint64_t Timer::cycles_now() const {
  return base_cycles_ + time_to_cycles(machine_.now() - base_time_, hz_);
}

// First time at which `cycle` system clocks have passed.
Time Timer::time_of(std::uint64_t cycle) const {
  const unsigned __int128 units = static_cast<unsigned __int128>(cycle - base_cycles_) * kUnitsPerSecond;
  return base_time_ + static_cast<Time>((units + hz_ - 1) / hz_);
}

std::uint32_t Timer::width_mask() const { return cfg_ == TIMER_CFG_SPLIT ? 0xFFFF : 0xFFFFFFFF; }
std::uint32_t Timer::load(unsigned n) const { return (n == kA ? tailr_ : tbilr_) & width_mask(); }
std::uint32_t Timer::match(unsigned n) const { return (n == kA ? tamatchr_ : tbmatchr_) & width_mask(); }
std::uint32_t Timer::mode(unsigned n) const { return (n == kA ? tamr_ : tbmr_) & TIMER_MR_MODE_M; }
bool Timer::pwm(unsigned n) const { return (n == kA ? tamr_ : tbmr_) & TIMER_MR_PWM; }
// Subtimer B exists only when the timer is split.
bool Timer::counts(unsigned n) const { return n == kA || cfg_ == TIMER_CFG_SPLIT; }

std::uint32_t Timer::count(unsigned n, std::uint64_t cycle) const {
  const Sub &s = sub_[n];
  if (!s.running) return s.frozen;
  const std::uint64_t elapsed = cycle - s.period_start;
  return elapsed <= s.reload ? static_cast<std::uint32_t>(s.reload - elapsed) : 0;
}

bool Timer::pwm_high(unsigned n, std::uint64_t cycle) const {
  const Sub &s = sub_[n];
  if (!s.running || !pwm(n) || s.reload <= match(n)) return false;
  return cycle - s.period_start < s.reload - match(n);
}

void Timer::start(unsigned n) {
  Sub &s = sub_[n];
  if (!counts(n)) {
    report("subtimer B enabled while the timer is full width: it does not count", TIMER_O_CTL);
    return;
  }
  if (mode(n) != TIMER_MR_ONE_SHOT && mode(n) != TIMER_MR_PERIODIC) {
    report("enabled in capture mode, which is not modelled", n == kA ? TIMER_O_TAMR : TIMER_O_TBMR);
    return;
  }
  s.running = true;
  s.period_start = cycles_now();
  s.reload = load(n);
}

void Timer::stop(unsigned n) {
  Sub &s = sub_[n];
  s.frozen = count(n, cycles_now());
  s.running = false;
}

void Timer::arm(unsigned n) {
  Sub &s = sub_[n];
  if (!s.running) {
    machine_.scheduler().disarm(s.event);
    return;
  }
  s.next = s.period_start + s.reload + 1;  // time-out: the reload after the count 0
  if (pwm(n) && s.reload > match(n)) {
    const std::uint64_t fall = s.period_start + (s.reload - match(n));
    if (fall > cycles_now()) s.next = std::min(s.next, fall);
  }
  machine_.scheduler().arm(s.event, time_of(s.next));
}

void Timer::clock_changed() {
  base_cycles_ = cycles_now();
  base_time_ = machine_.now();
  hz_ = machine_.cpu_hz();
  for (unsigned n = 0; n < 2; ++n)
    if (sub_[n].running) machine_.scheduler().arm(sub_[n].event, time_of(sub_[n].next));
}

// ---- update: outputs and interrupt lines from the state ----------------------

void Timer::update() {
  const std::uint64_t now = cycles_now();
  const std::uint32_t mis = ris_ & imr_;
  for (unsigned n = 0; n < 2; ++n) {
    Sub &s = sub_[n];
    const bool out = pwm_high(n, now);
    if (out != s.out) {
      s.out = out;
      if (output) output(n, out);
    }
    const bool line = (mis & RegisterMap::kLine[n]) != 0;
    if (line != s.line) {
      s.line = line;
      if (irq) irq(n, line);
    }
    arm(n);
  }
}

// ---- read -------------------------------------------------------------------

std::uint32_t Timer::read(std::uint32_t offset, unsigned size) {
  if (size != 4) report("access narrower than a word", offset);
  offset &= ~3u;
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r) {
    report("read of an unmodelled register", offset);
    return 0;
  }
  switch (offset) {
    case TIMER_O_MIS: return ris_ & imr_;
    case TIMER_O_TAR:
    case TIMER_O_TAV: return count(kA, cycles_now()) & width_mask();
    case TIMER_O_TBR:
    case TIMER_O_TBV: return count(kB, cycles_now()) & 0xFFFF;
    case TIMER_O_ICR: return 0;
    default: return this->*(r->field);
  }
}

// ---- write ------------------------------------------------------------------

void Timer::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  if (size != 4) report("access narrower than a word", offset);
  offset &= ~3u;
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r) {
    report("write to an unmodelled register", offset);
    return;
  }
  switch (r->access) {
    case Access::kRO:
      report(offset == TIMER_O_TAV || offset == TIMER_O_TBV ? "write of the count value is not modelled"
                                                            : "write to a read-only register",
             offset);
      return;
    case Access::kW1C: this->*(r->field) &= ~(value & r->mask); break;  // write 1 to clear
    case Access::kRW: break;
  }
  const std::uint32_t old_ctl = ctl_;
  if (r->access == Access::kRW) this->*(r->field) = value & r->mask;
  switch (offset) {
    case TIMER_O_CFG:
      if (cfg_ != TIMER_CFG_FULL_WIDTH && cfg_ != TIMER_CFG_SPLIT)
        report("configuration other than full width (0) and split (4) is not modelled", offset);
      break;
    case TIMER_O_CTL:
      if (ctl_ & ~RegisterMap::kCtlModelled) report("control bits other than enable and trigger are not modelled", offset);
      for (unsigned n = 0; n < 2; ++n) {
        const std::uint32_t en = RegisterMap::kEnable[n];
        if (!(old_ctl & en) && (ctl_ & en)) start(n);
        if ((old_ctl & en) && !(ctl_ & en) && sub_[n].running) stop(n);
      }
      break;
    case TIMER_O_IMR:
      if (imr_ & ~RegisterMap::kIntModelled) report("interrupts other than the time-outs are not modelled", offset);
      break;
    case TIMER_O_ADCEV:
      if (adcev_ & ~RegisterMap::kAdcevModelled) report("ADC events other than the time-outs are not modelled", offset);
      break;
    default: break;
  }
  update();
}

// ---- event: a time-out or a PWM edge ----------------------------------------

void Timer::fire(unsigned n) {
  Sub &s = sub_[n];
  if (s.next == s.period_start + s.reload + 1) {
    ris_ |= RegisterMap::kTimeout[n];
    if ((ctl_ & RegisterMap::kTrigger[n]) && (adcev_ & RegisterMap::kAdcEvent[n]) && adc_trigger) adc_trigger(n);
    if (mode(n) == TIMER_MR_PERIODIC) {
      s.period_start = s.next;
      s.reload = load(n);
    } else {
      s.running = false;
      s.frozen = load(n);
      ctl_ &= ~RegisterMap::kEnable[n];
    }
  }
  update();
}

// ---- reset ------------------------------------------------------------------

void Timer::reset() {
  for (const RegisterMap::Reg &r : RegisterMap::kRegs)
    if (r.field && r.access != Access::kW1C) this->*(r.field) = r.reset;
  base_cycles_ = 0;
  base_time_ = machine_.now();
  hz_ = machine_.cpu_hz();
  for (Sub &s : sub_) {
    machine_.scheduler().disarm(s.event);
    s.running = false;
    s.period_start = 0;
    s.reload = 0;
  }
  sub_[kA].frozen = 0xFFFFFFFF;
  sub_[kB].frozen = 0x0000FFFF;
  update();
}

}  // namespace sim
