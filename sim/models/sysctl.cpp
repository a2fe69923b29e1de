/*
 * Keeps the registers, oscillator and PLL events and peripheral gates common to both parts, and
 * derives the system clock from them. An access first looks in the common register map and
 * otherwise goes to the part's own hooks. Accepted writes, both start-up events and a reset end in
 * update, which asks the part for the frequency and passes it to the shared clock. State must
 * therefore be complete before update runs.
 */
#include "sim/models/sysctl.h"

namespace sim {

// The crystal's start-up and the PLL's lock time are choices of the order of
// the real ones, well inside the clock functions' poll limits.
static constexpr Time kMoscPowerUp = from_us(400);
static constexpr Time kPllLockTime = from_us(200);

// ---- register map -------------------------------------------------------------

struct SysCtl::RegisterMap {
  using R = Register<SysCtl>;
  static constexpr Access RO = Access::kReadOnly, RW = Access::kReadWrite, W1C = Access::kWriteOneToClear;
  // The registers both parts have. The bus select and the three banks of
  // group registers are kept by the peripheral clocks.
  static constexpr R kRegs[] = {
      {SYSCTL_O_DID0, "DID0", 0, RO, 0},
      {SYSCTL_O_RIS, "RIS", 0, RO, kAllBits, &SysCtl::ris_},
      {SYSCTL_O_MISC, "MISC", 0, W1C, kAllBits, &SysCtl::ris_},  // reads RIS under the mask
      {SYSCTL_O_GPIOHBCTL, "GPIOHBCTL", 0, RW, kAllBits},
      {SYSCTL_O_PLLSTAT, "PLLSTAT", 0, RO, SYSCTL_PLLSTAT_LOCK, &SysCtl::pllstat_},
      {SYSCTL_O_PP, "PP", 0, RO, kAllBits, nullptr, kGroups},
      {SYSCTL_O_RCGC, "RCGC", 0, RW, kAllBits, nullptr, kGroups},
      {SYSCTL_O_PR, "PR", 0, RO, kAllBits, nullptr, kGroups},
  };
  // The offset must be in the map, as the search result is used unchecked.
  static std::uint32_t reset_of(std::uint32_t offset) { return find_register(kRegs, offset)->reset; }
};

// Does not call reset, which needs the part's virtual functions; the derived constructor does so
// once its own members exist.
SysCtl::SysCtl(Machine &machine, const Part &part)
    : machine_(machine),
      did0_(part.did0),
      part_(part),
      block_(machine.reporter(), "system control", SYSCTL_BASE),
      mosc_event_([this] { mosc_powered_up(); }),
      pll_event_([this] { pll_lock_done(); }),
      clocks_(machine, part.gates),
      crystal_hz_(part.crystal_hz) {}

void SysCtl::start_mosc() {
  // With the crystal missing no event is armed, so the oscillator stays at 0 Hz. The knob is
  // looked at only here, so setting it later does not halt a start already under way.
  if (!crystal_missing_) machine_.scheduler().arm(mosc_event_, machine_.now() + kMoscPowerUp);
}

void SysCtl::stop_mosc() {
  machine_.scheduler().disarm(mosc_event_);
  mosc_up_ = false;
}

void SysCtl::relock_pll() {
  // The lock drops at once, even if the PLL is set never to lock, so the part computes its clock
  // without the PLL until the event fires.
  pllstat_ &= ~SYSCTL_PLLSTAT_LOCK;
  if (pll_never_locks_) {
    machine_.scheduler().disarm(pll_event_);
  } else {
    machine_.scheduler().arm(pll_event_, machine_.now() + kPllLockTime);
  }
}

void SysCtl::stop_pll() {
  machine_.scheduler().disarm(pll_event_);
  pllstat_ &= ~SYSCTL_PLLSTAT_LOCK;
}

// ---- update: the system clock from the registers ---------------------------

void SysCtl::update() {
  // A result of 0 keeps the last frequency, while one above the part's limit is reported but still
  // applied.
  const std::uint32_t hz = compute_clock();
  std::string problem;
  if (hz == 0) {
    problem = "system clock source not running (" + clock_settings() + "): clock left at " +
              std::to_string(system_clock_.hz()) + " Hz";
  } else if (hz > part_.max_hz) {
    problem = "system clock of " + std::to_string(hz) + " Hz is above the part's " +
              std::to_string(part_.max_hz / 1'000'000) + " MHz";
  }
  // Compares the whole text, so changed settings are reported anew, and a good clock empties the
  // stored text so that the same problem can be reported again later.
  if (!problem.empty() && problem != clock_problem_) block_.report(problem);
  clock_problem_ = problem;
  if (hz != 0) system_clock_.set_hz(hz);
}

// ---- read -------------------------------------------------------------------

std::uint32_t SysCtl::read(std::uint32_t offset, unsigned size) {
  offset = block_.word(offset, size, RegisterBlock::kRead);
  const auto r = find_register(RegisterMap::kRegs, offset);
  if (!r) return read_part(offset);
  switch (r->offset) {
    case SYSCTL_O_DID0: return did0_;
    case SYSCTL_O_MISC: return ris_ & interrupt_mask();
    case SYSCTL_O_GPIOHBCTL: return clocks_.gpio_bus();
    case SYSCTL_O_PP: return clocks_.present(r.index);
    case SYSCTL_O_RCGC: return clocks_.gates(r.index);
    case SYSCTL_O_PR: return clocks_.ready_bits(r.index);
    default: return plain_read(*r.row, *this);
  }
}

Time SysCtl::steady_until(std::uint32_t offset) const {
  const auto r = find_register(RegisterMap::kRegs, offset);
  return r && r->offset == SYSCTL_O_PR ? clocks_.ready_bits_change(r.index) : kNever;
}

// ---- write ------------------------------------------------------------------

void SysCtl::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  offset = block_.word(offset, size, RegisterBlock::kWrite);
  if (!find_register(RegisterMap::kRegs, offset)) {
    // A write the part refuses skips update, so a frequency forced by a test survives it.
    if (write_part(offset, value)) update();
    return;
  }
  const auto r = block_.write_register(RegisterMap::kRegs, offset, value);
  if (!r) return;
  switch (r->offset) {
    case SYSCTL_O_GPIOHBCTL: clocks_.write_gpio_bus(value); break;
    case SYSCTL_O_RCGC: clocks_.write_gates(r.index, value, system_clock_.hz()); break;
    default: plain_write(*r.row, *this, value); break;  // MISC: write one to clear
  }
  update();
}

// ---- events -----------------------------------------------------------------

void SysCtl::mosc_powered_up() {
  mosc_up_ = true;
  ris_ |= SYSCTL_INT_MOSCPUP;
  update();
}

void SysCtl::pll_lock_done() {
  // The input may still be starting: if both start together, the first try at 200 us finds the
  // main oscillator 200 us short of its 400 us power-up.
  if (!pll_has_input()) {
    // No input yet: the PLL tries again.
    machine_.scheduler().arm(pll_event_, machine_.now() + kPllLockTime);
    return;
  }
  pllstat_ |= SYSCTL_PLLSTAT_LOCK;
  // A part without a lock interrupt gives 0 here, which leaves the status unchanged.
  ris_ |= part_.pll_lock_flag;
  update();
}

// ---- reset ------------------------------------------------------------------

// The system clock runs from the internal oscillator.
void SysCtl::reset() {
  // A start-up or lock still pending from before the reset would otherwise fire into the fresh
  // state.
  machine_.scheduler().disarm(mosc_event_);
  machine_.scheduler().disarm(pll_event_);
  reset_registers(RegisterMap::kRegs, *this);
  clocks_.reset(RegisterMap::reset_of(SYSCTL_O_RCGC), RegisterMap::reset_of(SYSCTL_O_GPIOHBCTL));
  reset_part();
  mosc_up_ = false;
  clock_problem_.clear();
  // Set before update, so that if the part finds no running source the clock is left at the
  // internal oscillator's frequency and not at the one from before the reset.
  system_clock_.set_hz(piosc_.hz());
  update();
}

}  // namespace sim
