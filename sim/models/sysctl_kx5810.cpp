#include "sim/models/sysctl_kx5810.h"

#include "sim/core/hex.h"

namespace sim {

namespace {

// ---- hardware facts -------------------------------------------------------

// Device identification: version 1, class 0x0A (KX5810), revision 0x0002.
// The revision and all of DID1 are a choice.
constexpr std::uint32_t kDid0 = 0x100A0002;
constexpr std::uint32_t kDid0Kx4420 = 0x10050101;
constexpr std::uint32_t kDid1 = 0x10A18042;

constexpr std::uint32_t kPioscHz = 16'000'000;
constexpr std::uint32_t kLfioscHz = 30'000;
constexpr std::uint32_t kRtcOscHz = 32'768;
constexpr std::uint32_t kBoardCrystalHz = 25'000'000;  // the main board's crystal
constexpr std::uint32_t kMaxSysClockHz = 120'000'000;

// Main oscillator control. The bit meanings are a choice that fits the clock
// function: it clears bits 4:2 and sets bit 4 to start the crystal.
constexpr std::uint32_t kMoscPwrDn = 1u << 2;
constexpr std::uint32_t kMoscNoXtal = 1u << 3;
constexpr std::uint32_t kMoscOscRng = 1u << 4;  // crystal above 10 MHz
constexpr std::uint32_t kMoscCtlReset = kMoscPwrDn | kMoscNoXtal;
constexpr std::uint32_t kMoscCtlBits = kMoscPwrDn | kMoscNoXtal | kMoscOscRng;

constexpr std::uint32_t kRisMoscPup = 1u << 8;

// Run-mode clock configuration
constexpr std::uint32_t kMemTimU = 1u << 31;  // self-clearing: reads 0
constexpr std::uint32_t kNewFreq = 1u << 30;  // self-clearing: reads 0
constexpr std::uint32_t kUsePll = 1u << 28;
constexpr unsigned kPllSrcShift = 24, kOscSrcShift = 20, kOsysDivShift = 10;

constexpr std::uint32_t kPllPwr = 1u << 23;
constexpr std::uint32_t kPllFreq0Bits = 0x008FFFFF;
constexpr std::uint32_t kPllFreq1Bits = 0x00001F1F;

// Memory timing of the 16 MHz entry: what the clock function would set for
// the reset clock. A choice.
constexpr std::uint32_t kMemTimReset = 0x00300030;

// Oscillator and PLL source codes of the run-mode clock register.
constexpr unsigned kSrcPiosc = 0, kSrcLfiosc = 2, kSrcMosc = 3, kSrcRtc = 4;

// Timing. The crystal's start-up and the PLL's lock time are choices of the
// order of the real ones, well inside the clock function's poll limits.
constexpr Time kMoscPowerUp = from_us(400);
constexpr Time kPllLockTime = from_us(200);
// Cycles from a clock-gate enable to the ready bit. Most blocks are ready
// by the next bus access; the ADC takes a little longer, so that its set-up
// poll sees "not ready" first.
constexpr unsigned kReadyCycles = 2;
constexpr unsigned kAdcReadyCycles = 8;

constexpr char kGpioLetters[] = "ABCDEFGHJKLMNPQRST";  // ports by gate bit

// Peripherals the part has, by group offset / 4 (the peripheral-present
// registers). Timers, GPIO ports A-Q, UARTs and ADCs as the board uses
// them; the rest a choice.
constexpr PeripheralClocks::Banks kPresent = [] {
  PeripheralClocks::Banks p{};
  p[0x00 / 4] = 0x3;     // watchdogs
  p[0x04 / 4] = 0xFF;    // general-purpose timers 0-7
  p[0x08 / 4] = 0x7FFF;  // GPIO ports A-Q (index 0-14)
  p[0x0C / 4] = 0x1;     // DMA
  p[0x14 / 4] = 0x1;     // hibernation
  p[0x18 / 4] = 0xFF;    // UARTs 0-7
  p[0x1C / 4] = 0xF;     // synchronous serial 0-3
  p[0x20 / 4] = 0xFF;    // I2C 0-7
  p[0x28 / 4] = 0x1;     // USB
  p[0x34 / 4] = 0x3;     // CAN 0-1
  p[0x38 / 4] = 0x3;     // ADC 0-1
  p[0x3C / 4] = 0x1;     // analog comparators
  p[0x40 / 4] = 0x1;     // PWM
  p[0x44 / 4] = 0x1;     // quadrature encoder
  p[0x58 / 4] = 0x1;     // EEPROM
  return p;
}();

// ---- register map ---------------------------------------------------------

enum class Access { RO, RW, W1C };
enum Reg { DID0, DID1, RIS, MISC, GPIOHBCTL, MOSCCTL, RSCLKCFG, MEMTIM0, PLLFREQ0, PLLFREQ1, PLLSTAT, PP, RCGC, PR };
struct RegDef {
  std::uint32_t offset;
  const char *name;
  std::uint32_t reset;
  Access access;
  unsigned count;  // a bank of group registers, 4 bytes apart
};
constexpr RegDef kRegs[] = {
    {0x000, "DID0", kDid0, Access::RO, 1},
    {0x004, "DID1", kDid1, Access::RO, 1},
    {0x050, "RIS", 0, Access::RO, 1},
    {0x058, "MISC", 0, Access::W1C, 1},  // clears RIS bits
    {0x06C, "GPIOHBCTL", 0, Access::RW, 1},
    {0x07C, "MOSCCTL", kMoscCtlReset, Access::RW, 1},
    {0x0B0, "RSCLKCFG", 0, Access::RW, 1},
    {0x0C0, "MEMTIM0", kMemTimReset, Access::RW, 1},
    {0x160, "PLLFREQ0", 0, Access::RW, 1},
    {0x164, "PLLFREQ1", 0, Access::RW, 1},
    {0x168, "PLLSTAT", 0, Access::RO, 1},
    {0x300, "PP", 0, Access::RO, SysCtlKx5810::kGroups},
    {0x600, "RCGC", 0, Access::RW, SysCtlKx5810::kGroups},
    {0xA00, "PR", 0, Access::RO, SysCtlKx5810::kGroups},
};

const RegDef *find_reg(std::uint32_t offset, unsigned &index) {
  for (const RegDef &r : kRegs) {
    if (offset >= r.offset && offset < r.offset + 4 * r.count && (offset - r.offset) % 4 == 0) {
      index = (offset - r.offset) / 4;
      return &r;
    }
  }
  return nullptr;
}

}  // namespace

SysCtlKx5810::SysCtlKx5810(Machine &machine)
    : machine_(machine),
      mosc_event_([this] { mosc_powered_up(); }),
      pll_event_([this] { pll_lock_done(); }),
      clocks_(machine, {kBase + kRegs[RCGC].offset, kPresent, kGpioLetters, kReadyCycles, kAdcReadyCycles}),
      crystal_hz_(kBoardCrystalHz) {
  reset();
}

bool SysCtlKx5810::mosc_requested() const { return (moscctl_ & (kMoscPwrDn | kMoscNoXtal)) == 0; }

std::uint32_t SysCtlKx5810::oscillator_hz(unsigned source) const {
  switch (source) {
    case kSrcPiosc: return kPioscHz;
    case kSrcLfiosc: return kLfioscHz;
    case kSrcMosc: return mosc_up_ ? crystal_hz_ : 0;
    case kSrcRtc: return kRtcOscHz;
    default: return 0;
  }
}

std::uint32_t SysCtlKx5810::pll_input_hz() const {
  const unsigned src = (rsclkcfg_ >> kPllSrcShift) & 0xF;
  if (src == kSrcPiosc || src == kSrcMosc) return oscillator_hz(src);
  return 0;  // the PLL takes only the internal and the main oscillator
}

// The PLL: input / (N + 1) × (MINT + MFRAC / 1024) is the VCO; the system
// clock is VCO / (Q + 1) / (PSYSDIV + 1). Without the PLL: the oscillator /
// (OSYSDIV + 1). 0: no running source.
std::uint32_t SysCtlKx5810::compute_clock() const {
  if ((rsclkcfg_ & kUsePll) && pll_locked()) {
    const std::uint64_t n = (pll_freq1_latched_ & 0x1F) + 1;
    const std::uint64_t q = ((pll_freq1_latched_ >> 8) & 0x1F) + 1;
    const std::uint64_t mult1024 = (pll_freq0_latched_ & 0x3FF) * 1024 + ((pll_freq0_latched_ >> 10) & 0x3FF);
    const std::uint64_t psysdiv = (rsclkcfg_ & 0x3FF) + 1;
    const std::uint64_t vco = pll_input_hz() * mult1024 / (1024 * n);
    return static_cast<std::uint32_t>(vco / q / psysdiv);
  }
  // With the PLL selected but not locked the clock stays on the oscillator
  // path: a choice, the clock function never selects an unlocked PLL.
  const std::uint32_t osc = oscillator_hz((rsclkcfg_ >> kOscSrcShift) & 0xF);
  return osc / (((rsclkcfg_ >> kOsysDivShift) & 0x3FF) + 1);
}

void SysCtlKx5810::pll_restart() {
  pll_freq0_latched_ = pllfreq0_;
  pll_freq1_latched_ = pllfreq1_;
  pllstat_ &= ~kPllLock;
  if (pll_never_locks_) {
    machine_.scheduler().disarm(pll_event_);
  } else {
    machine_.scheduler().arm(pll_event_, machine_.now() + kPllLockTime);
  }
}

// ---- update: the system clock from the registers ---------------------------

void SysCtlKx5810::update() {
  const std::uint32_t hz = compute_clock();
  std::string problem;
  if (hz == 0) {
    problem = "system clock source not running (run-mode clock " + hex(rsclkcfg_) + "): clock left at " +
              std::to_string(sysclk_hz_) + " Hz";
  } else if (hz > kMaxSysClockHz) {
    problem = "system clock of " + std::to_string(hz) + " Hz is above the part's 120 MHz";
  }
  if (!problem.empty() && problem != clock_problem_) machine_.report(problem);
  clock_problem_ = problem;
  if (hz == 0 || hz == sysclk_hz_) return;
  sysclk_hz_ = hz;
  if (on_clock) on_clock(hz);
}

// ---- read -------------------------------------------------------------------

std::uint32_t SysCtlKx5810::read(std::uint32_t offset, unsigned size) {
  if (size != 4) machine_.report("system control: " + std::to_string(size) + "-byte read of " + hex(kBase + offset));
  unsigned i = 0;
  const RegDef *r = find_reg(offset & ~3u, i);
  if (!r) {
    machine_.report("read of unmodelled system control register " + hex(kBase + offset));
    return 0;
  }
  switch (static_cast<Reg>(r - kRegs)) {
    case DID0: return identity_kx4420_ ? kDid0Kx4420 : kDid0;
    case DID1: return kDid1;
    case RIS: return ris_;
    case MISC: return ris_;  // masked status; every source is unmasked here
    case GPIOHBCTL: return clocks_.gpio_bus();
    case MOSCCTL: return moscctl_;
    case RSCLKCFG: return rsclkcfg_;
    case MEMTIM0: return memtim0_;
    case PLLFREQ0: return pllfreq0_;
    case PLLFREQ1: return pllfreq1_;
    case PLLSTAT: return pllstat_;
    case PP: return clocks_.present(i);
    case RCGC: return clocks_.gates(i);
    case PR: return clocks_.ready_bits(i);
  }
  return 0;
}

// ---- write ------------------------------------------------------------------

void SysCtlKx5810::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  if (size != 4) machine_.report("system control: " + std::to_string(size) + "-byte write of " + hex(kBase + offset));
  unsigned i = 0;
  const RegDef *r = find_reg(offset & ~3u, i);
  if (!r) {
    machine_.report("write of " + hex(value) + " to unmodelled system control register " + hex(kBase + offset));
    return;
  }
  if (r->access == Access::RO) {
    machine_.report(std::string("write of ") + hex(value) + " to read-only system control register " + r->name);
    return;
  }
  switch (static_cast<Reg>(r - kRegs)) {
    case MISC: ris_ &= ~value; break;  // write one to clear
    case GPIOHBCTL: clocks_.write_gpio_bus(value); break;
    case MOSCCTL: {
      const bool was = mosc_requested();
      moscctl_ = value & kMoscCtlBits;
      if (mosc_requested() && !was) {
        if (!crystal_missing_) machine_.scheduler().arm(mosc_event_, machine_.now() + kMoscPowerUp);
      } else if (!mosc_requested() && was) {
        machine_.scheduler().disarm(mosc_event_);
        mosc_up_ = false;
        ris_ &= ~kRisMoscPup;
      }
      break;
    }
    case RSCLKCFG:
      rsclkcfg_ = value & ~(kMemTimU | kNewFreq);
      if (value & kMemTimU) memtim_applied_ = memtim0_;
      if ((value & kNewFreq) && (pllfreq0_ & kPllPwr)) pll_restart();
      break;
    case MEMTIM0: memtim0_ = value; break;
    case PLLFREQ0: {
      const bool was = pllfreq0_ & kPllPwr;
      pllfreq0_ = value & kPllFreq0Bits;
      if ((pllfreq0_ & kPllPwr) && !was) {
        pll_restart();
      } else if (!(pllfreq0_ & kPllPwr) && was) {
        machine_.scheduler().disarm(pll_event_);
        pllstat_ &= ~kPllLock;
      }
      break;
    }
    case PLLFREQ1: pllfreq1_ = value & kPllFreq1Bits; break;
    case RCGC: clocks_.write_gates(i, value, sysclk_hz_); break;
    default: break;
  }
  update();
}

// ---- events -----------------------------------------------------------------

void SysCtlKx5810::mosc_powered_up() {
  mosc_up_ = true;
  ris_ |= kRisMoscPup;
  update();
}

void SysCtlKx5810::pll_lock_done() {
  if (pll_input_hz() == 0) {
    // No input yet: the PLL tries again.
    machine_.scheduler().arm(pll_event_, machine_.now() + kPllLockTime);
    return;
  }
  pllstat_ |= kPllLock;
  update();
}

// ---- reset ------------------------------------------------------------------

void SysCtlKx5810::reset() {
  machine_.scheduler().disarm(mosc_event_);
  machine_.scheduler().disarm(pll_event_);
  ris_ = kRegs[RIS].reset;
  moscctl_ = kRegs[MOSCCTL].reset;
  rsclkcfg_ = kRegs[RSCLKCFG].reset;
  memtim0_ = memtim_applied_ = kRegs[MEMTIM0].reset;
  pllfreq0_ = kRegs[PLLFREQ0].reset;
  pllfreq1_ = kRegs[PLLFREQ1].reset;
  pllstat_ = kRegs[PLLSTAT].reset;
  clocks_.reset(kRegs[RCGC].reset, kRegs[GPIOHBCTL].reset);
  pll_freq0_latched_ = pll_freq1_latched_ = 0;
  mosc_up_ = false;
  sysclk_hz_ = kPioscHz;
  clock_problem_.clear();
  if (on_clock) on_clock(sysclk_hz_);
}

}  // namespace sim
