#include "sim/models/timer.h"

#include <algorithm>

#include "regs/timer.h"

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

struct Timer::RegisterMap {
  using R = Register<Timer>;
  static constexpr Access RO = Access::kReadOnly, RW = Access::kReadWrite, W1C = Access::kWriteOneToClear;
  // TAV and TBV are writable on the part; a write of the count is not
  // modelled and is reported.
  static constexpr R kRegs[] = {
      {TIMER_O_CFG, "CFG", 0, RW, TIMER_CFG_M, &Timer::cfg_},
      {TIMER_O_TAMR, "TAMR", 0, RW, TIMER_MR_M, &Timer::tamr_},
      {TIMER_O_TBMR, "TBMR", 0, RW, TIMER_MR_M, &Timer::tbmr_},
      {TIMER_O_CTL, "CTL", 0, RW, TIMER_CTL_M, &Timer::ctl_},
      {TIMER_O_IMR, "IMR", 0, RW, TIMER_INT_M, &Timer::imr_},
      {TIMER_O_RIS, "RIS", 0, RO, TIMER_INT_M, &Timer::ris_},
      {TIMER_O_MIS, "MIS", 0, RO, TIMER_INT_M},                 // RIS & IMR
      {TIMER_O_ICR, "ICR", 0, W1C, TIMER_INT_M, &Timer::ris_},  // reads 0
      {TIMER_O_TAILR, "TAILR", TIMER_A_RESET, RW, TIMER_A_M, &Timer::tailr_},
      {TIMER_O_TBILR, "TBILR", TIMER_B_RESET, RW, TIMER_B_M, &Timer::tbilr_},
      {TIMER_O_TAMATCHR, "TAMATCHR", TIMER_A_RESET, RW, TIMER_A_M, &Timer::tamatchr_},
      {TIMER_O_TBMATCHR, "TBMATCHR", TIMER_B_RESET, RW, TIMER_B_M, &Timer::tbmatchr_},
      {TIMER_O_TAR, "TAR", TIMER_A_RESET, RO, TIMER_A_M},  // the counts, computed
      {TIMER_O_TBR, "TBR", TIMER_B_RESET, RO, TIMER_B_M},
      {TIMER_O_TAV, "TAV", TIMER_A_RESET, RW, TIMER_A_M},
      {TIMER_O_TBV, "TBV", TIMER_B_RESET, RW, TIMER_B_M},
      {TIMER_O_ADCEV, "ADCEV", 0, RW, TIMER_ADCEV_M, &Timer::adcev_},
  };
  static constexpr std::uint32_t kCtlModelled = TIMER_CTL_TAEN | TIMER_CTL_TAOTE | TIMER_CTL_TBEN | TIMER_CTL_TBOTE;
  static constexpr std::uint32_t kIntModelled = TIMER_INT_TATO | TIMER_INT_TBTO;
  static constexpr std::uint32_t kAdcevModelled = TIMER_ADCEV_TATOADCEN | TIMER_ADCEV_TBTOADCEN;

  static constexpr std::uint32_t kEnable[2] = {TIMER_CTL_TAEN, TIMER_CTL_TBEN};
  static constexpr std::uint32_t kTrigger[2] = {TIMER_CTL_TAOTE, TIMER_CTL_TBOTE};
  static constexpr std::uint32_t kTimeout[2] = {TIMER_INT_TATO, TIMER_INT_TBTO};
  static constexpr std::uint32_t kAdcEvent[2] = {TIMER_ADCEV_TATOADCEN, TIMER_ADCEV_TBTOADCEN};
  // Interrupt status bits that drive the line of subtimer A and of B.
  static constexpr std::uint32_t kLine[2] = {TIMER_INT_A_M, TIMER_INT_B_M};
};

Timer::Timer(Machine &machine, std::string name, std::uint32_t base, const Clock &clock)
    : machine_(machine),
      block_(machine.reporter(), std::move(name), base),
      clock_(clock),
      sub_{Sub([this] { fire(kA); }), Sub([this] { fire(kB); })},
      pulses_{Pulses(*this, kA), Pulses(*this, kB)} {
  clock.on_change([this] { clock_changed(); });
  reset();
}

// ---- counting ---------------------------------------------------------------

// Asked at every event and access: a clock of a whole number of units per
// cycle divides by that, found once at each change of the clock.
void Timer::take_rate() {
  hz_ = clock_.hz();
  cycle_units_ = kUnitsPerSecond % hz_ == 0 ? kUnitsPerSecond / hz_ : 0;
}

std::uint64_t Timer::cycles_now() const {
  const Time elapsed = machine_.now() - base_time_;
  return base_cycles_ + (cycle_units_ ? elapsed / cycle_units_ : time_to_cycles(elapsed, hz_));
}

// First time at which `cycle` system clocks have passed.
Time Timer::time_of(std::uint64_t cycle) const {
  // A clock of a whole number of units per cycle needs no 128-bit division.
  if (cycle_units_) return base_time_ + (cycle - base_cycles_) * cycle_units_;
  const unsigned __int128 units = static_cast<unsigned __int128>(cycle - base_cycles_) * kUnitsPerSecond;
  return base_time_ + static_cast<Time>((units + hz_ - 1) / hz_);
}

std::uint32_t Timer::width_mask() const { return cfg_ == TIMER_CFG_SPLIT ? TIMER_B_M : TIMER_A_M; }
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

// Cycles into the current period at `cycle`, periods that a free-running
// timer has not counted yet included.
std::uint64_t Timer::phase(unsigned n, std::uint64_t cycle) const {
  const Sub &s = sub_[n];
  const std::uint64_t elapsed = cycle - s.period_start;
  return elapsed <= s.reload ? elapsed : elapsed % (std::uint64_t{s.reload} + 1);
}

bool Timer::output_level(unsigned n) const {
  const Sub &s = sub_[n];
  if (!s.running || !pwm(n) || s.reload <= match(n)) return false;
  return phase(n, cycles_now()) < s.reload - match(n);
}

bool Timer::pwm_high(unsigned n, std::uint64_t cycle) const {
  const Sub &s = sub_[n];
  if (!s.running || !pwm(n) || s.reload <= match(n)) return false;
  return cycle - s.period_start < s.reload - match(n);
}

void Timer::start(unsigned n) {
  Sub &s = sub_[n];
  if (!counts(n)) {
    block_.report_at("subtimer B enabled while the timer is full width: it does not count", TIMER_O_CTL);
    return;
  }
  if (mode(n) != TIMER_MR_ONE_SHOT && mode(n) != TIMER_MR_PERIODIC) {
    block_.report_at("enabled in capture mode, which is not modelled", n == kA ? TIMER_O_TAMR : TIMER_O_TBMR);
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

// `now`: cycles_now(), which the caller has at hand.
inline void Timer::arm(unsigned n, std::uint64_t now) {
  Sub &s = sub_[n];
  if (!s.running) {
    if (s.event.armed()) machine_.scheduler().disarm(s.event);
    return;
  }
  s.next = s.period_start + s.reload + 1;  // time-out: the reload after the count 0
  if (pwm(n) && s.reload > match(n)) {
    const std::uint64_t fall = s.period_start + (s.reload - match(n));
    if (fall > now) s.next = std::min(s.next, fall);
  }
  machine_.scheduler().arm(s.event, time_of(s.next));
}

// ---- update: outputs and interrupt lines from the state ----------------------

void Timer::update() {
  // Only a running PWM output needs the count (its level, its next edge).
  const bool counted = (sub_[kA].running && pwm(kA)) || (sub_[kB].running && pwm(kB));
  const std::uint64_t now = counted ? cycles_now() : 0;
  const std::uint32_t mis = ris_ & imr_;
  const bool free = quiet(kA) && quiet(kB);
  // Each subtimer's part with its number a constant: its registers are
  // picked when compiled.
  const auto give = [&](unsigned n) {
    Sub &s = sub_[n];
    // Stopped, its output low and nothing armed: only its line can change.
    const bool idle = !s.running && !s.out && !s.carried && !s.event.armed();
    if (!idle) {
      const bool out = pwm_high(n, now);
      if (s.carried && !free) {
        // The pin takes the levels one by one again, from this one on.
        s.carried = false;
        s.out = !out;
      }
      if (!s.carried && out != s.out) {
        s.out = out;
        if (output) output(n, out);
      }
    }
    const bool line = (mis & RegisterMap::kLine[n]) != 0;
    if (line != s.line) {
      s.line = line;
      if (irq) irq(n, line);
    }
    if (!free && !idle) arm(n, now);
  };
  give(kA);
  give(kB);
  free_ = false;
  if (free) run_free();
}

// A subtimer whose events would do nothing but move its output: stopped,
// or periodic with its time-out flag already set, no ADC trigger, and the
// same load at every reload.
bool Timer::quiet(unsigned n) const {
  const Sub &s = sub_[n];
  if (!s.running) return true;
  // A subtimer that triggers the ADC fires at every period: asked first.
  return !((ctl_ & RegisterMap::kTrigger[n]) && (adcev_ & RegisterMap::kAdcEvent[n])) && mode(n) == TIMER_MR_PERIODIC &&
         (ris_ & RegisterMap::kTimeout[n]) && load(n) == s.reload;
}

// Both subtimers quiet: their outputs go to the pins as pulses and the
// timer needs no events. If a pin wants the edges, the timer keeps its
// events, armed as update() arms them.
void Timer::run_free() {
  bool taken = true;
  for (unsigned n = 0; n < 2 && taken; ++n) {
    Sub &s = sub_[n];
    if (s.carried || !s.running || !pwm(n)) continue;
    s.carried = output_pulses && output_pulses(n, pulses_[n]);
    taken = s.carried;
  }
  if (!taken) {
    for (unsigned n = 0; n < 2; ++n) {
      Sub &s = sub_[n];
      if (s.carried) {
        s.carried = false;
        if (output) output(n, s.out);
      }
    }
    const std::uint64_t now = cycles_now();
    for (unsigned n = 0; n < 2; ++n) arm(n, now);
    return;
  }
  free_ = true;
  for (Sub &s : sub_) machine_.scheduler().disarm(s.event);
}

// The periods a free-running timer has passed since it last counted them.
void Timer::catch_up() {
  if (!free_) return;
  const std::uint64_t now = cycles_now();
  for (Sub &s : sub_) {
    if (!s.running) continue;
    const std::uint64_t period = std::uint64_t{s.reload} + 1;
    if (now - s.period_start >= period) s.period_start += (now - s.period_start) / period * period;
  }
}

// A pin needs the edges of a free-running timer's output: the timer runs on
// its events again, both outputs level by level.
void Timer::pulses_cut() {
  if (!free_) return;
  catch_up();
  free_ = false;
  const std::uint64_t now = cycles_now();
  for (unsigned n = 0; n < 2; ++n) {
    Sub &s = sub_[n];
    if (!s.carried) continue;
    s.carried = false;
    s.out = pwm_high(n, now);
    if (output) output(n, s.out);
  }
  for (unsigned n = 0; n < 2; ++n) arm(n, now);
}

// ---- the pulses a pin carries --------------------------------------------------

bool Timer::Pulses::pulse_level() const { return timer_.output_level(n_); }

Time Timer::Pulses::next_pulse_edge() const {
  const Sub &s = timer_.sub_[n_];
  if (!s.running || !timer_.pwm(n_) || s.reload <= timer_.match(n_)) return kNever;
  const std::uint64_t now = timer_.cycles_now();
  const std::uint64_t phase = timer_.phase(n_, now), high = s.reload - timer_.match(n_);
  return timer_.time_of(now - phase + (phase < high ? high : std::uint64_t{s.reload} + 1));
}

void Timer::Pulses::drive_edge_by_edge() { timer_.pulses_cut(); }

// ---- read -------------------------------------------------------------------

Time Timer::steady_until(std::uint32_t offset) const {
  switch (offset) {
    case TIMER_O_TAR:
    case TIMER_O_TAV:
    case TIMER_O_TBR:
    case TIMER_O_TBV: return 0;
    default: return kNever;
  }
}

std::uint32_t Timer::read(std::uint32_t offset, unsigned size) {
  catch_up();
  return register_value(block_.word(offset, size, RegisterBlock::kRead));
}

std::uint32_t Timer::peek(std::uint32_t offset) { return register_value(offset); }

std::uint32_t Timer::register_value(std::uint32_t offset) const {
  const auto r = block_.read_register<RegisterMap::kRegs>(offset);
  if (!r) return 0;
  switch (offset) {
    case TIMER_O_MIS: return ris_ & imr_;
    case TIMER_O_TAR:
    case TIMER_O_TAV: return count_now(kA) & width_mask();
    case TIMER_O_TBR:
    case TIMER_O_TBV: return count_now(kB) & TIMER_B_M;
    case TIMER_O_ICR: return 0;
    default: return plain_read(*r.row, *this);
  }
}

// A free-running timer's periods that catch_up() has not counted yet are
// taken from the phase: the same count, without moving its state.
std::uint32_t Timer::count_now(unsigned n) const {
  const Sub &s = sub_[n];
  if (!free_ || !s.running) return count(n, cycles_now());
  return s.reload - static_cast<std::uint32_t>(phase(n, cycles_now()));
}

// ---- write ------------------------------------------------------------------

void Timer::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  catch_up();
  offset = block_.word(offset, size, RegisterBlock::kWrite);
  const auto r = block_.write_register<RegisterMap::kRegs>(offset, value);
  if (!r) return;
  const std::uint32_t old_ctl = ctl_;
  plain_write(*r.row, *this, value);  // ICR: write one to clear
  switch (offset) {
    case TIMER_O_CFG:
      if (cfg_ != TIMER_CFG_FULL_WIDTH && cfg_ != TIMER_CFG_SPLIT)
        block_.report_at("configuration other than full width (0) and split (4) is not modelled", offset);
      break;
    case TIMER_O_CTL:
      if (ctl_ & ~RegisterMap::kCtlModelled)
        block_.report_at("control bits other than enable and trigger are not modelled", offset);
      for (unsigned n = 0; n < 2; ++n) {
        const std::uint32_t en = RegisterMap::kEnable[n];
        if (!(old_ctl & en) && (ctl_ & en)) start(n);
        if ((old_ctl & en) && !(ctl_ & en) && sub_[n].running) stop(n);
      }
      break;
    case TIMER_O_IMR:
      if (imr_ & ~RegisterMap::kIntModelled)
        block_.report_at("interrupts other than the time-outs are not modelled", offset);
      break;
    case TIMER_O_TAV:
    case TIMER_O_TBV: block_.report_at("write of the count value is not modelled", offset); return;
    case TIMER_O_ADCEV:
      if (adcev_ & ~RegisterMap::kAdcevModelled)
        block_.report_at("ADC events other than the time-outs are not modelled", offset);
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

// ---- event: the system clock changed ------------------------------------------

// The counts so far are kept; the rest is counted at the new frequency.
void Timer::clock_changed() {
  catch_up();
  base_cycles_ = cycles_now();
  base_time_ = machine_.now();
  take_rate();
  if (free_) return;  // the pulses follow the new rate by themselves
  for (unsigned n = 0; n < 2; ++n)
    if (sub_[n].running) machine_.scheduler().arm(sub_[n].event, time_of(sub_[n].next));
}

// ---- reset ------------------------------------------------------------------

void Timer::reset() {
  catch_up();
  reset_registers(RegisterMap::kRegs, *this);
  base_cycles_ = 0;
  base_time_ = machine_.now();
  take_rate();
  for (Sub &s : sub_) {
    machine_.scheduler().disarm(s.event);
    s.running = false;
    s.period_start = 0;
    s.reload = 0;
  }
  sub_[kA].frozen = TIMER_A_RESET;
  sub_[kB].frozen = TIMER_B_RESET;
  update();
}

}  // namespace sim
