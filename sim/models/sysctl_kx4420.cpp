#include "sim/models/sysctl_kx4420.h"

#include <iterator>

#include "regs/sysctl.h"
#include "regs/sysctl_kx4420.h"
#include "sim/core/hex.h"

namespace sim {

namespace {

constexpr std::uint32_t kDid0 = SYSCTL_DID0_CLASS_KX4420 | SysCtl::kRevisionKx4420;

constexpr std::uint32_t kBoardCrystalHz = 16'000'000;  // the RGB board's crystal
constexpr std::uint32_t kPllHz = 400'000'000;
constexpr std::uint32_t kMaxSysClockHz = 80'000'000;

// Crystal codes of RCC, as the clock word's crystal index.
constexpr std::uint32_t kXtals[] = {
    1000000,  1843200,  2000000,  2457600,  3579545,  3686400,  4000000,  4096000,  4915200,
    5000000,  5120000,  6000000,  6144000,  7372800,  8000000,  8192000,  10000000, 12000000,
    12288000, 13560000, 14318180, 16000000, 16384000, 18000000, 20000000, 24000000, 25000000,
};

// System clock cycles from a clock-gate enable to the ready bit: a choice.
constexpr unsigned kReadyCycles = 2;

constexpr char kGpioLetters[] = "ABCDEF";  // ports by gate bit

// Peripherals the part has, by group. GPIO ports A-F as the board uses
// them; the rest a choice.
constexpr PeripheralClocks::Banks kPresent =
    PeripheralClocks::banks(SysCtl::kPresentOnBoth, {
                                                        {SYSCTL_GROUP_TIMER, 0x3F},       // general-purpose timers 0-5
                                                        {SYSCTL_GROUP_GPIO, 0x3F},        // GPIO ports A-F
                                                        {SYSCTL_GROUP_I2C, 0xF},          // I2C 0-3
                                                        {SYSCTL_GROUP_WIDE_TIMER, 0x3F},  // wide timers 0-5
                                                    });

}  // namespace

// ---- register map -------------------------------------------------------------

struct SysCtlKx4420::RegisterMap {
  using R = Register<SysCtlKx4420>;
  static constexpr Access RW = Access::kReadWrite;
  static constexpr R kRegs[] = {
      {SYSCTL_O_IMC, "IMC", 0, RW, SYSCTL_INT_PLLL | SYSCTL_INT_MOSCPUP, &SysCtlKx4420::imc_},
      {SYSCTL_O_RCC, "RCC", SYSCTL_RCC_RESET, RW, SYSCTL_RCC_BITS, &SysCtlKx4420::rcc_},
      {SYSCTL_O_RCC2, "RCC2", SYSCTL_RCC2_RESET, RW, SYSCTL_RCC2_BITS, &SysCtlKx4420::rcc2_},
  };
};

SysCtlKx4420::SysCtlKx4420(Machine &machine)
    : SysCtl(machine, {kDid0,
                       kBoardCrystalHz,
                       kMaxSysClockHz,
                       SYSCTL_INT_PLLL,
                       {SYSCTL_BASE + SYSCTL_O_RCGC, kPresent, kGpioLetters, kReadyCycles, kReadyCycles}}) {
  reset();
}

bool SysCtlKx4420::use_rcc2() const { return rcc2_ & SYSCTL_RCC2_USERCC2; }

unsigned SysCtlKx4420::source() const {
  return use_rcc2() ? (rcc2_ & SYSCTL_RCC2_OSCSRC2_M) >> SYSCTL_RCC2_OSCSRC2_S
                    : (rcc_ & SYSCTL_RCC_OSCSRC_M) >> SYSCTL_RCC_OSCSRC_S;
}

bool SysCtlKx4420::bypass() const { return use_rcc2() ? (rcc2_ & SYSCTL_RCC2_BYPASS2) : (rcc_ & SYSCTL_RCC_BYPASS); }

bool SysCtlKx4420::pll_powered() const {
  return !(use_rcc2() ? (rcc2_ & SYSCTL_RCC2_PWRDN2) : (rcc_ & SYSCTL_RCC_PWRDN));
}

std::uint32_t SysCtlKx4420::oscillator_hz(unsigned src) const {
  switch (src) {
    case SYSCTL_RCC2_SRC_MOSC: return mosc_hz();
    case SYSCTL_RCC2_SRC_PIOSC: return piosc().hz();
    case SYSCTL_RCC2_SRC_PIOSC4: return piosc_div4().hz();
    case SYSCTL_RCC2_SRC_LFIOSC: return SYSCTL_LFIOSC_HZ;
    case SYSCTL_RCC2_SRC_RTCOSC: return SYSCTL_RTCOSC_HZ;
    default: return 0;
  }
}

// The PLL multiplies its input to 400 MHz assuming the input is the
// frequency of the crystal code; a wrong code gives a wrong frequency.
std::uint32_t SysCtlKx4420::pll_hz() const {
  const unsigned src = source();
  if (src != SYSCTL_RCC2_SRC_MOSC && src != SYSCTL_RCC2_SRC_PIOSC) return 0;  // the PLL takes only these two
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
      div = ((((rcc2_ & SYSCTL_RCC2_SYSDIV2_M) >> SYSCTL_RCC2_SYSDIV2_S) << 1) |
             ((rcc2_ & SYSCTL_RCC2_SYSDIV2LSB) ? 1 : 0)) +
            1;
    } else {
      div = ((rcc2_ & SYSCTL_RCC2_SYSDIV2_M) >> SYSCTL_RCC2_SYSDIV2_S) + 1;
    }
  }
  if (bypass()) return oscillator_hz(source()) / div;
  if (!pll_locked()) return 0;
  return (div400 ? pll_hz() : pll_hz() / 2) / div;
}

std::string SysCtlKx4420::clock_settings() const { return "RCC " + hex(rcc_) + ", RCC2 " + hex(rcc2_); }

// The main oscillator runs while RCC does not disable it.
void SysCtlKx4420::mosc_check() {
  const bool on = !(rcc_ & SYSCTL_RCC_MOSCDIS);
  if (on && !mosc_running() && !mosc_starting()) {
    start_mosc();
  } else if (!on) {
    stop_mosc();
  }
}

// The PLL locks anew whenever it is powered up or its input changes.
void SysCtlKx4420::pll_check() {
  constexpr std::uint32_t kPowered = 1u << 31;  // tells a powered PLL's settings from none
  const std::uint32_t settings =
      pll_powered() ? (kPowered | source() << 8 | (rcc_ & SYSCTL_RCC_XTAL_M) >> SYSCTL_RCC_XTAL_S) : 0;
  if (settings == pll_settings_) return;
  pll_settings_ = settings;
  if (settings) {
    relock_pll();
  } else {
    stop_pll();
  }
}

// ---- read -------------------------------------------------------------------

std::uint32_t SysCtlKx4420::read_part(std::uint32_t offset) {
  const auto r = block().read_register(RegisterMap::kRegs, offset);
  return r ? plain_read(*r.row, *this) : 0;
}

// ---- write ------------------------------------------------------------------

// Only the clock configuration starts or stops the oscillator and the PLL.
bool SysCtlKx4420::write_part(std::uint32_t offset, std::uint32_t value) {
  const auto r = block().write_register(RegisterMap::kRegs, offset, value);
  if (!r) return false;
  plain_write(*r.row, *this, value);
  if (r->offset != SYSCTL_O_IMC) {
    mosc_check();
    pll_check();
  }
  return true;
}

// ---- reset ------------------------------------------------------------------

void SysCtlKx4420::reset_part() {
  reset_registers(RegisterMap::kRegs, *this);
  pll_settings_ = 0;
}

}  // namespace sim
