#include "sim/models/sysctl_kx4420.h"

#include "regs/sysctl.h"
#include "regs/sysctl_kx4420.h"
#include "sim/core/hex.h"

namespace sim {


namespace {

// ---- hardware facts -------------------------------------------------------

// Device identification: version 1, class 0x05 (KX4420); the revision is a choice.
constexpr std::uint32_t kDid0 = 0x10050101;

constexpr std::uint32_t kPioscHz = 16'000'000;
constexpr std::uint32_t kLfioscHz = 30'000;
constexpr std::uint32_t kHibOscHz = 32'768;
constexpr std::uint32_t kBoardCrystalHz = 16'000'000;  // the RGB board's crystal
constexpr std::uint32_t kPllHz = 400'000'000;
constexpr std::uint32_t kMaxSysClockHz = 80'000'000;

// Oscillator sources in RCC2's coding (RCC's are 0 to 3 of the same).
constexpr unsigned kSrcMosc = 0, kSrcPiosc = 1, kSrcPiosc4 = 2, kSrcLfiosc = 3, kSrcHibOsc = 7;

// Crystal codes of RCC, as the clock word's crystal index.
constexpr std::uint32_t kXtals[] = {
    1000000,  1843200,  2000000,  2457600,  3579545,  3686400,  4000000,  4096000,  4915200,
    5000000,  5120000,  6000000,  6144000,  7372800,  8000000,  8192000,  10000000, 12000000,
    12288000, 13560000, 14318180, 16000000, 16384000, 18000000, 20000000, 24000000, 25000000,
};

// Reset: main oscillator off, internal 16 MHz oscillator, PLL bypassed and
// powered down, no divider; RCC2 not in use.
constexpr std::uint32_t kRccReset = 0x078E3AD1;
constexpr std::uint32_t kRcc2Reset = 0x07C06810;
constexpr std::uint32_t kRccBits = 0x0FDE2FF1;   // bits that take writes; the rest keep their reset value
constexpr std::uint32_t kRcc2Bits = 0xDFC06870;
constexpr std::uint32_t kRisBits = SYSCTL_INT_PLLL | SYSCTL_INT_MOSCPUP;

// Timing. The crystal's start-up and the PLL's lock time are choices of the
// order of the real ones, well inside the clock function's poll limits.
constexpr Time kMoscPowerUp = from_us(400);
constexpr Time kPllLockTime = from_us(200);
// System clock cycles from a clock-gate enable to the ready bit: a choice.
constexpr unsigned kReadyCycles = 2;

constexpr char kGpioLetters[] = "ABCDEF";  // ports by gate bit

// Peripherals the part has, by group offset / 4. Timers, GPIO ports A-F,
// UARTs and ADCs as the board uses them; the rest a choice.
constexpr PeripheralClocks::Banks kPresent = [] {
  PeripheralClocks::Banks p{};
  p[0x00 / 4] = 0x3;   // watchdogs
  p[0x04 / 4] = 0x3F;  // general-purpose timers 0-5
  p[0x08 / 4] = 0x3F;  // GPIO ports A-F
  p[0x0C / 4] = 0x1;   // DMA
  p[0x14 / 4] = 0x1;   // hibernation
  p[0x18 / 4] = 0xFF;  // UARTs 0-7
  p[0x1C / 4] = 0xF;   // synchronous serial 0-3
  p[0x20 / 4] = 0xF;   // I2C 0-3
  p[0x28 / 4] = 0x1;   // USB
  p[0x34 / 4] = 0x3;   // CAN 0-1
  p[0x38 / 4] = 0x3;   // ADC 0-1
  p[0x3C / 4] = 0x1;   // analog comparators
  p[0x58 / 4] = 0x1;   // EEPROM
  p[0x5C / 4] = 0x3F;  // wide timers 0-5
  return p;
}();

}  // namespace

// ---- register map -----------------------------------------------------------

struct SysCtlKx4420::RegisterMap {
  enum class Access { RO, RW, W1C };
  enum Reg { DID0, RIS, IMC, MISC, RCC, GPIOHBCTL, RCC2, PLLSTAT, PP, RCGC, PR };
  struct Def {
    std::uint32_t offset;
    const char *name;
    std::uint32_t reset;
    Access access;
    unsigned count;  // a bank of group registers, 4 bytes apart
  };
  static constexpr Def kRegs[] = {
      {0x000, "DID0", kDid0, Access::RO, 1},
      {0x050, "RIS", 0, Access::RO, 1},
      {0x054, "IMC", 0, Access::RW, 1},
      {0x058, "MISC", 0, Access::W1C, 1},  // clears RIS bits
      {0x060, "RCC", kRccReset, Access::RW, 1},
      {0x06C, "GPIOHBCTL", 0, Access::RW, 1},
      {0x070, "RCC2", kRcc2Reset, Access::RW, 1},
      {0x168, "PLLSTAT", 0, Access::RO, 1},
      {0x300, "PP", 0, Access::RO, kGroups},
      {0x600, "RCGC", 0, Access::RW, kGroups},
      {0xA00, "PR", 0, Access::RO, kGroups},
  };
  static const Def *find(std::uint32_t offset, unsigned &index) {
    for (const Def &r : kRegs) {
      if (offset >= r.offset && offset < r.offset + 4 * r.count && (offset - r.offset) % 4 == 0) {
        index = (offset - r.offset) / 4;
        return &r;
      }
    }
    return nullptr;
  }
};

SysCtlKx4420::SysCtlKx4420(Machine &machine)
    : machine_(machine),
      mosc_event_([this] { mosc_powered_up(); }),
      pll_event_([this] { pll_lock_done(); }),
      clocks_(machine,
              {kBase + RegisterMap::kRegs[RegisterMap::RCGC].offset, kPresent, kGpioLetters, kReadyCycles, kReadyCycles}) {
  reset();
}

bool SysCtlKx4420::use_rcc2() const { return rcc2_ & SYSCTL_RCC2_USERCC2; }

unsigned SysCtlKx4420::source() const {
  return use_rcc2() ? (rcc2_ & SYSCTL_RCC2_OSCSRC2_M) >> SYSCTL_RCC2_OSCSRC2_S : (rcc_ & SYSCTL_RCC_OSCSRC_M) >> SYSCTL_RCC_OSCSRC_S;
}

bool SysCtlKx4420::bypass() const { return use_rcc2() ? (rcc2_ & SYSCTL_RCC2_BYPASS2) : (rcc_ & SYSCTL_RCC_BYPASS); }

bool SysCtlKx4420::pll_powered() const { return !(use_rcc2() ? (rcc2_ & SYSCTL_RCC2_PWRDN2) : (rcc_ & SYSCTL_RCC_PWRDN)); }

std::uint32_t SysCtlKx4420::oscillator_hz(unsigned src) const {
  switch (src) {
    case kSrcMosc: return mosc_up_ ? kBoardCrystalHz : 0;
    case kSrcPiosc: return kPioscHz;
    case kSrcPiosc4: return kPioscHz / 4;
    case kSrcLfiosc: return kLfioscHz;
    case kSrcHibOsc: return kHibOscHz;
    default: return 0;
  }
}

// The PLL multiplies its input to 400 MHz assuming the input is the
// frequency of the crystal code; a wrong code gives a wrong frequency.
std::uint32_t SysCtlKx4420::pll_hz() const {
  const unsigned src = source();
  if (src != kSrcMosc && src != kSrcPiosc) return 0;  // the PLL takes only these two
  const unsigned code = (rcc_ & SYSCTL_RCC_XTAL_M) >> SYSCTL_RCC_XTAL_S;
  if (code >= std::size(kXtals)) return 0;
  return static_cast<std::uint32_t>(std::uint64_t{kPllHz} * oscillator_hz(src) / kXtals[code]);
}

// Bypassed: the oscillator. Else the PLL: 400 MHz / (7-bit divider + 1) in
// 400 MHz mode, otherwise 200 MHz / (divider + 1). The divider applies only
// while RCC's use-divider bit is set. A bypassed clock in 400 MHz mode takes
// the 7-bit divider too: a choice. An unlocked PLL gives no clock.
std::uint32_t SysCtlKx4420::compute_clock() const {
  std::uint32_t div = 1;
  const bool div400 = use_rcc2() && (rcc2_ & SYSCTL_RCC2_DIV400);
  if (rcc_ & SYSCTL_RCC_USESYSDIV) {
    if (!use_rcc2()) {
      div = ((rcc_ & SYSCTL_RCC_SYSDIV_M) >> SYSCTL_RCC_SYSDIV_S) + 1;
    } else if (div400) {
      div = ((((rcc2_ & SYSCTL_RCC2_SYSDIV2_M) >> SYSCTL_RCC2_SYSDIV2_S) << 1) | ((rcc2_ & SYSCTL_RCC2_SYSDIV2LSB) ? 1 : 0)) + 1;
    } else {
      div = ((rcc2_ & SYSCTL_RCC2_SYSDIV2_M) >> SYSCTL_RCC2_SYSDIV2_S) + 1;
    }
  }
  if (bypass()) return oscillator_hz(source()) / div;
  if (!pll_locked()) return 0;
  return (div400 ? pll_hz() : pll_hz() / 2) / div;
}

// The PLL locks anew whenever it is powered up or its input changes.
void SysCtlKx4420::pll_check() {
  const std::uint32_t settings = pll_powered() ? (0x80000000u | source() << 8 | (rcc_ & SYSCTL_RCC_XTAL_M) >> SYSCTL_RCC_XTAL_S) : 0;
  if (settings == pll_settings_) return;
  pll_settings_ = settings;
  pllstat_ &= ~kPllLock;
  if (settings && !pll_never_locks_) {
    machine_.scheduler().arm(pll_event_, machine_.now() + kPllLockTime);
  } else {
    machine_.scheduler().disarm(pll_event_);
  }
}

void SysCtlKx4420::mosc_check() {
  const bool on = !(rcc_ & SYSCTL_RCC_MOSCDIS);
  if (on && !mosc_up_ && !mosc_event_.armed()) {
    if (!crystal_missing_) machine_.scheduler().arm(mosc_event_, machine_.now() + kMoscPowerUp);
  } else if (!on) {
    machine_.scheduler().disarm(mosc_event_);
    mosc_up_ = false;
  }
}

// ---- update: oscillator, PLL and the system clock from the registers -------

void SysCtlKx4420::update() {
  mosc_check();
  pll_check();
  const std::uint32_t hz = compute_clock();
  std::string problem;
  if (hz == 0) {
    problem = "system clock source not running (RCC " + hex(rcc_) + ", RCC2 " + hex(rcc2_) + "): clock left at " +
              std::to_string(sysclk_hz_) + " Hz";
  } else if (hz > kMaxSysClockHz) {
    problem = "system clock of " + std::to_string(hz) + " Hz is above the part's 80 MHz";
  }
  if (!problem.empty() && problem != clock_problem_) machine_.report(problem);
  clock_problem_ = problem;
  if (hz == 0 || hz == sysclk_hz_) return;
  sysclk_hz_ = hz;
  if (on_clock) on_clock(hz);
}

// ---- read -------------------------------------------------------------------

std::uint32_t SysCtlKx4420::read(std::uint32_t offset, unsigned size) {
  using R = RegisterMap;
  if (size != 4) machine_.report("system control: " + std::to_string(size) + "-byte read of " + hex(kBase + offset));
  unsigned i = 0;
  const R::Def *r = R::find(offset & ~3u, i);
  if (!r) {
    machine_.report("read of unmodelled system control register " + hex(kBase + offset));
    return 0;
  }
  switch (static_cast<R::Reg>(r - R::kRegs)) {
    case R::DID0: return kDid0;
    case R::RIS: return ris_;
    case R::IMC: return imc_;
    case R::MISC: return ris_ & imc_;
    case R::RCC: return rcc_;
    case R::GPIOHBCTL: return clocks_.gpio_bus();
    case R::RCC2: return rcc2_;
    case R::PLLSTAT: return pllstat_;
    case R::PP: return clocks_.present(i);
    case R::RCGC: return clocks_.gates(i);
    case R::PR: return clocks_.ready_bits(i);
  }
  return 0;
}

// ---- write ------------------------------------------------------------------

void SysCtlKx4420::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  using R = RegisterMap;
  if (size != 4) machine_.report("system control: " + std::to_string(size) + "-byte write of " + hex(kBase + offset));
  unsigned i = 0;
  const R::Def *r = R::find(offset & ~3u, i);
  if (!r) {
    machine_.report("write of " + hex(value) + " to unmodelled system control register " + hex(kBase + offset));
    return;
  }
  if (r->access == R::Access::RO) {
    machine_.report(std::string("write of ") + hex(value) + " to read-only system control register " + r->name);
    return;
  }
  switch (static_cast<R::Reg>(r - R::kRegs)) {
    case R::IMC: imc_ = value & kRisBits; break;
    case R::MISC: ris_ &= ~value; break;  // write one to clear
    case R::RCC: rcc_ = (kRccReset & ~kRccBits) | (value & kRccBits); break;
    case R::GPIOHBCTL: clocks_.write_gpio_bus(value); break;
    case R::RCC2: rcc2_ = (kRcc2Reset & ~kRcc2Bits) | (value & kRcc2Bits); break;
    case R::RCGC: clocks_.write_gates(i, value, sysclk_hz_); break;
    default: break;
  }
  update();
}

// ---- events -----------------------------------------------------------------

void SysCtlKx4420::mosc_powered_up() {
  mosc_up_ = true;
  ris_ |= SYSCTL_INT_MOSCPUP;
  update();
}

void SysCtlKx4420::pll_lock_done() {
  if (pll_hz() == 0) {
    // No input yet: the PLL tries again.
    machine_.scheduler().arm(pll_event_, machine_.now() + kPllLockTime);
    return;
  }
  pllstat_ |= kPllLock;
  ris_ |= SYSCTL_INT_PLLL;
  update();
}

// ---- reset ------------------------------------------------------------------

void SysCtlKx4420::reset() {
  using R = RegisterMap;
  machine_.scheduler().disarm(mosc_event_);
  machine_.scheduler().disarm(pll_event_);
  ris_ = R::kRegs[R::RIS].reset;
  imc_ = R::kRegs[R::IMC].reset;
  rcc_ = R::kRegs[R::RCC].reset;
  rcc2_ = R::kRegs[R::RCC2].reset;
  pllstat_ = R::kRegs[R::PLLSTAT].reset;
  clocks_.reset(R::kRegs[R::RCGC].reset, R::kRegs[R::GPIOHBCTL].reset);
  mosc_up_ = false;
  pll_settings_ = 0;
  sysclk_hz_ = kPioscHz;
  clock_problem_.clear();
  update();
  if (on_clock) on_clock(sysclk_hz_);
}

}  // namespace sim
