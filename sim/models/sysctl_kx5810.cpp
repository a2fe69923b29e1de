#include "sim/models/sysctl_kx5810.h"

#include "regs/sysctl.h"
#include "sim/core/hex.h"

namespace sim {

namespace {

// All of DID1 is a choice.
constexpr std::uint32_t kDid0 = SYSCTL_DID0_CLASS_KX5810 | SysCtl::kRevisionKx5810;
constexpr std::uint32_t kDid0Kx4420 = SYSCTL_DID0_CLASS_KX4420 | SysCtl::kRevisionKx4420;
constexpr std::uint32_t kDid1 = 0x10A18042;

constexpr std::uint32_t kBoardCrystalHz = 25'000'000;  // the main board's crystal
constexpr std::uint32_t kMaxSysClockHz = 120'000'000;

// Memory timing of the 16 MHz entry: what the clock function would set for
// the reset clock. A choice.
constexpr std::uint32_t kMemTimReset = 0x00300030;

// Cycles from a clock-gate enable to the ready bit. Most blocks are ready
// by the next bus access; the ADC takes a little longer, so that its set-up
// poll sees "not ready" first. A choice.
constexpr unsigned kReadyCycles = 2;
constexpr unsigned kAdcReadyCycles = 8;

constexpr char kGpioLetters[] = "ABCDEFGHJKLMNPQRST";  // ports by gate bit

// Peripherals the part has, by group. Timers and GPIO ports A-Q as the
// board uses them; the rest a choice.
constexpr PeripheralClocks::Banks kPresent =
    PeripheralClocks::banks(SysCtl::kPresentOnBoth, {
                                                        {SYSCTL_GROUP_TIMER, 0xFF},   // general-purpose timers 0-7
                                                        {SYSCTL_GROUP_GPIO, 0x7FFF},  // GPIO ports A-Q (index 0-14)
                                                        {SYSCTL_GROUP_I2C, 0xFF},     // I2C 0-7
                                                        {SYSCTL_GROUP_PWM, 0x1},      // PWM
                                                        {SYSCTL_GROUP_QEI, 0x1},      // quadrature encoder
                                                    });

}  // namespace

// ---- register map -------------------------------------------------------------

struct SysCtlKx5810::RegisterMap {
  using R = Register<SysCtlKx5810>;
  static constexpr Access RO = Access::kReadOnly, RW = Access::kReadWrite;
  static constexpr std::uint32_t kSelfClearing = SYSCTL_RSCLKCFG_MEMTIMU | SYSCTL_RSCLKCFG_NEWFREQ;  // read 0
  static constexpr R kRegs[] = {
      {SYSCTL_O_DID1, "DID1", kDid1, RO, 0},
      {SYSCTL_O_MOSCCTL, "MOSCCTL", SYSCTL_MOSCCTL_RESET, RW, SYSCTL_MOSCCTL_FIELD, &SysCtlKx5810::moscctl_},
      {SYSCTL_O_RSCLKCFG, "RSCLKCFG", 0, RW, ~kSelfClearing, &SysCtlKx5810::rsclkcfg_},
      {SYSCTL_O_MEMTIM0, "MEMTIM0", kMemTimReset, RW, kAllBits, &SysCtlKx5810::memtim0_},
      {SYSCTL_O_PLLFREQ0, "PLLFREQ0", 0, RW, SYSCTL_PLLFREQ0_MINT_M | SYSCTL_PLLFREQ0_MFRAC_M | SYSCTL_PLLFREQ0_PLLPWR,
       &SysCtlKx5810::pllfreq0_},
      {SYSCTL_O_PLLFREQ1, "PLLFREQ1", 0, RW, SYSCTL_PLLFREQ1_N_M | SYSCTL_PLLFREQ1_Q_M, &SysCtlKx5810::pllfreq1_},
  };
};

SysCtlKx5810::SysCtlKx5810(Machine &machine)
    : SysCtl(machine, {kDid0,
                       kBoardCrystalHz,
                       kMaxSysClockHz,
                       0,
                       {SYSCTL_BASE + SYSCTL_O_RCGC, kPresent, kGpioLetters, kReadyCycles, kAdcReadyCycles}}) {
  reset();
}

void SysCtlKx5810::set_identity_kx4420(bool on) { did0_ = on ? kDid0Kx4420 : kDid0; }

// The main oscillator runs while neither powered down nor told it has no crystal.
bool SysCtlKx5810::mosc_requested() const { return (moscctl_ & (SYSCTL_MOSCCTL_PWRDN | SYSCTL_MOSCCTL_NOXTAL)) == 0; }

std::uint32_t SysCtlKx5810::oscillator_hz(unsigned source) const {
  switch (source) {
    case SYSCTL_RSCLKCFG_SRC_PIOSC: return piosc().hz();
    case SYSCTL_RSCLKCFG_SRC_LFIOSC: return SYSCTL_LFIOSC_HZ;
    case SYSCTL_RSCLKCFG_SRC_MOSC: return mosc_hz();
    case SYSCTL_RSCLKCFG_SRC_RTCOSC: return SYSCTL_RTCOSC_HZ;
    default: return 0;
  }
}

std::uint32_t SysCtlKx5810::pll_input_hz() const {
  const unsigned src = (rsclkcfg_ & SYSCTL_RSCLKCFG_PLLSRC_M) >> SYSCTL_RSCLKCFG_PLLSRC_S;
  if (src == SYSCTL_RSCLKCFG_SRC_PIOSC || src == SYSCTL_RSCLKCFG_SRC_MOSC) return oscillator_hz(src);
  return 0;  // the PLL takes only the internal and the main oscillator
}

// The PLL: input / (N + 1) × (MINT + MFRAC / 1024) is the VCO; the system
// clock is VCO / (Q + 1) / (PSYSDIV + 1). Without the PLL: the oscillator /
// (OSYSDIV + 1). 0: no running source.
std::uint32_t SysCtlKx5810::compute_clock() const {
  if ((rsclkcfg_ & SYSCTL_RSCLKCFG_USEPLL) && pll_locked()) {
    const std::uint64_t n = (pll_freq1_latched_ & SYSCTL_PLLFREQ1_N_M) + 1;
    const std::uint64_t q = ((pll_freq1_latched_ & SYSCTL_PLLFREQ1_Q_M) >> SYSCTL_PLLFREQ1_Q_S) + 1;
    const std::uint64_t mult1024 = (pll_freq0_latched_ & SYSCTL_PLLFREQ0_MINT_M) * 1024 +
                                   ((pll_freq0_latched_ & SYSCTL_PLLFREQ0_MFRAC_M) >> SYSCTL_PLLFREQ0_MFRAC_S);
    const std::uint64_t psysdiv = (rsclkcfg_ & SYSCTL_RSCLKCFG_PSYSDIV_M) + 1;
    const std::uint64_t vco = pll_input_hz() * mult1024 / (1024 * n);
    return static_cast<std::uint32_t>(vco / q / psysdiv);
  }
  // With the PLL selected but not locked the clock stays on the oscillator
  // path: a choice, the clock function never selects an unlocked PLL.
  const std::uint32_t osc = oscillator_hz((rsclkcfg_ & SYSCTL_RSCLKCFG_OSCSRC_M) >> SYSCTL_RSCLKCFG_OSCSRC_S);
  return osc / (((rsclkcfg_ & SYSCTL_RSCLKCFG_OSYSDIV_M) >> SYSCTL_RSCLKCFG_OSYSDIV_S) + 1);
}

std::string SysCtlKx5810::clock_settings() const { return "run-mode clock " + hex(rsclkcfg_); }

// The interrupt mask register is not modelled: every source counts as unmasked.
std::uint32_t SysCtlKx5810::interrupt_mask() const { return kAllBits; }

void SysCtlKx5810::pll_restart() {
  pll_freq0_latched_ = pllfreq0_;
  pll_freq1_latched_ = pllfreq1_;
  relock_pll();
}

// ---- read -------------------------------------------------------------------

std::uint32_t SysCtlKx5810::read_part(std::uint32_t offset) {
  const auto r = block().read_register(RegisterMap::kRegs, offset);
  return r ? plain_read(*r.row, *this) : 0;
}

// ---- write ------------------------------------------------------------------

bool SysCtlKx5810::write_part(std::uint32_t offset, std::uint32_t value) {
  const auto r = block().write_register(RegisterMap::kRegs, offset, value);
  if (!r) return false;
  const bool mosc_was = mosc_requested();
  const bool pll_was = pllfreq0_ & SYSCTL_PLLFREQ0_PLLPWR;
  plain_write(*r.row, *this, value);
  switch (r->offset) {
    case SYSCTL_O_MOSCCTL:
      if (mosc_requested() && !mosc_was) {
        start_mosc();
      } else if (!mosc_requested() && mosc_was) {
        stop_mosc();
        ris_ &= ~SYSCTL_INT_MOSCPUP;
      }
      break;
    case SYSCTL_O_RSCLKCFG:
      if (value & SYSCTL_RSCLKCFG_MEMTIMU) memtim_applied_ = memtim0_;
      if ((value & SYSCTL_RSCLKCFG_NEWFREQ) && (pllfreq0_ & SYSCTL_PLLFREQ0_PLLPWR)) pll_restart();
      break;
    case SYSCTL_O_PLLFREQ0:
      if ((pllfreq0_ & SYSCTL_PLLFREQ0_PLLPWR) && !pll_was) {
        pll_restart();
      } else if (!(pllfreq0_ & SYSCTL_PLLFREQ0_PLLPWR) && pll_was) {
        stop_pll();
      }
      break;
    default: break;
  }
  return true;
}

// ---- reset ------------------------------------------------------------------

void SysCtlKx5810::reset_part() {
  reset_registers(RegisterMap::kRegs, *this);
  memtim_applied_ = memtim0_;
  pll_freq0_latched_ = pll_freq1_latched_ = 0;
}

}  // namespace sim
