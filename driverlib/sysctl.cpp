#include "driverlib/sysctl.h"

#include "driverlib/device.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "regs/sysctl_kx4420.h"
#include "seam/hw.h"

namespace {

// Crystal indices that bound the main oscillator, and the internal
// oscillator's row of the PLL table.
constexpr int32_t XTAL_FIRST_MOSC = SYSCTL_XTAL_5MHZ >> SYSCTL_XTAL_S;
constexpr int32_t XTAL_LAST = SYSCTL_XTAL_25MHZ >> SYSCTL_XTAL_S;
constexpr int32_t XTAL_PIOSC = SYSCTL_XTAL_16MHZ >> SYSCTL_XTAL_S;

// Oscillator and PLL source selects of the run-mode clock register.
constexpr uint32_t OSCSEL_PIOSC = SYSCTL_RSCLKCFG_SRC_PIOSC << SYSCTL_RSCLKCFG_OSCSRC_S;
constexpr uint32_t OSCSEL_LFIOSC = SYSCTL_RSCLKCFG_SRC_LFIOSC << SYSCTL_RSCLKCFG_OSCSRC_S;
constexpr uint32_t OSCSEL_RTC = SYSCTL_RSCLKCFG_SRC_RTCOSC << SYSCTL_RSCLKCFG_OSCSRC_S;
// The main oscillator as PLL input and as oscillator source.
constexpr uint32_t OSCSEL_MOSC =
    (SYSCTL_RSCLKCFG_SRC_MOSC << SYSCTL_RSCLKCFG_PLLSRC_S) | (SYSCTL_RSCLKCFG_SRC_MOSC << SYSCTL_RSCLKCFG_OSCSRC_S);

constexpr uint32_t MOSC_POLLS = 524288;
constexpr uint32_t PLL_POLLS = 32768;

// Run-mode clock fields kept by the two paths: the PLL path keeps the
// oscillator divider and bits 31:29, the direct path the PLL input, the
// PLL divider and bits 30:29.
constexpr uint32_t RSCLKCFG_KEEP_PLL =
    ~(SYSCTL_RSCLKCFG_USEPLL | SYSCTL_RSCLKCFG_PLLSRC_M | SYSCTL_RSCLKCFG_OSCSRC_M | SYSCTL_RSCLKCFG_PSYSDIV_M);
constexpr uint32_t RSCLKCFG_KEEP_OSC =
    ~(SYSCTL_RSCLKCFG_MEMTIMU | SYSCTL_RSCLKCFG_USEPLL | SYSCTL_RSCLKCFG_OSCSRC_M | SYSCTL_RSCLKCFG_OSYSDIV_M);
// Apply the memory timing, use the PLL, PLL system divider 1.
constexpr uint32_t RSCLKCFG_PLL_RUN = SYSCTL_RSCLKCFG_MEMTIMU | SYSCTL_RSCLKCFG_USEPLL | 1;

}  // namespace

extern "C" const uint32_t g_pui32Xtals[27] = {
    1000000,  1843200,  2000000,  2457600,  3579545,  3686400,  4000000,  4096000,  4915200,
    5000000,  5120000,  6000000,  6144000,  7372800,  8000000,  8192000,  10000000, 12000000,
    12288000, 13560000, 14318180, 16000000, 16384000, 18000000, 20000000, 24000000, 25000000,
};

// Half of the VCO frequency of each VCO index.
extern "C" const uint32_t g_pui32VCOFrequencies[2] = {160000000, 240000000};

extern "C" const SysCtlMemTiming g_sXTALtoMEMTIM[6] = {
    {16000000, 0x00300030}, {40000000, 0x00910091},  {60000000, 0x00D200D2},
    {80000000, 0x01130113}, {100000000, 0x01540154}, {120000000, 0x01950195},
};

// [VCO index][crystal index - 9]: PLL frequency register 0, register 1, unused.
extern "C" const uint32_t g_pppui32XTALtoVCO[2][18][3] = {
    {
        // 320 MHz
        {0x00000040, 0x0, 0x00000100},
        {0x0008003E, 0x0, 0x00000100},
        {0x000000A0, 0x2, 0x00000100},
        {0x00015434, 0x0, 0x00000100},
        {0x0006702B, 0x0, 0x00000100},
        {0x00000028, 0x0, 0x00000100},
        {0x00010027, 0x0, 0x00000100},
        {0x00000020, 0x0, 0x00000100},
        {0x00000050, 0x2, 0x00000100},
        {0x0000AC1A, 0x0, 0x00000100},
        {0x00099417, 0x0, 0x00000100},
        {0x00059816, 0x0, 0x00000100},
        {0x00000014, 0x0, 0x00000100},
        {0x00088013, 0x0, 0x00000100},
        {0x000000A0, 0x8, 0x00000100},
        {0x00000010, 0x0, 0x00000100},
        {0x00000028, 0x2, 0x00000100},
        {0x00000040, 0x4, 0x00000100},
    },
    {
        // 480 MHz
        {0x00000060, 0x0, 0x00000100},
        {0x000C005D, 0x0, 0x00000100},
        {0x00000050, 0x0, 0x00000100},
        {0x0002004E, 0x0, 0x00000100},
        {0x0001AC41, 0x0, 0x00000100},
        {0x0000003C, 0x0, 0x00000100},
        {0x0009803A, 0x0, 0x00000100},
        {0x00000030, 0x0, 0x00000100},
        {0x00000028, 0x0, 0x00000100},
        {0x00010027, 0x0, 0x00000100},
        {0x00066023, 0x0, 0x00000100},
        {0x00086021, 0x0, 0x00000100},
        {0x0000001E, 0x0, 0x00000100},
        {0x0004C01D, 0x0, 0x00000100},
        {0x00000050, 0x2, 0x00000100},
        {0x00000018, 0x0, 0x00000100},
        {0x00000014, 0x0, 0x00000100},
        {0x00000060, 0x4, 0x00000100},
    },
};

extern "C" uint32_t _SysCtlFrequencyGet(uint32_t ui32Xtal) {
  const uint32_t ui32Freq1 = hw::read32(SYSCTL_BASE + SYSCTL_O_PLLFREQ1);
  const uint32_t ui32Freq0 = hw::read32(SYSCTL_BASE + SYSCTL_O_PLLFREQ0);
  const uint8_t ui8N = ui32Freq1 & SYSCTL_PLLFREQ1_N_M;
  const uint8_t ui8Q = (ui32Freq1 & SYSCTL_PLLFREQ1_Q_M) >> SYSCTL_PLLFREQ1_Q_S;
  const uint16_t ui16PInt = ui32Freq0 & SYSCTL_PLLFREQ0_MINT_M;
  const uint16_t ui16PFract = (ui32Freq0 & SYSCTL_PLLFREQ0_MFRAC_M) >> SYSCTL_PLLFREQ0_MFRAC_S;

  // The fraction in two five-bit halves keeps every product within 32 bits.
  const uint32_t ui32F = ui32Xtal / (ui8N + 1u);
  const uint32_t ui32Vco =
      ui32F * ui16PInt + ((ui32F * (ui16PFract >> 5u)) >> 5u) + ((ui32F * (ui16PFract & 0x1Fu)) >> 10u);
  return ui32Vco / (ui8Q + 1u);
}

extern "C" uint32_t _SysCtlMemTimingGet(uint32_t ui32SysClock) {
  for (const SysCtlMemTiming &sEntry : g_sXTALtoMEMTIM) {
    if (sEntry.ui32Frequency >= ui32SysClock) return sEntry.ui32MemTiming;
  }
  return 0;
}

extern "C" uint32_t SysCtlClockFreqSet(uint32_t ui32Config, uint32_t ui32SysClock) {
  if (device::isKX4420()) return 0;

  const uint32_t ui32OscSrc = ui32Config & SYSCTL_OSC_M;
  int32_t i32XtalIdx = (ui32Config >> SYSCTL_XTAL_S) & SYSCTL_XTAL_M;
  uint32_t ui32Osc;
  uint32_t ui32OscSelect;

  if (ui32OscSrc == SYSCTL_OSC_INT) {
    ui32Osc = SYSCTL_PIOSC_HZ;
    ui32OscSelect = OSCSEL_PIOSC;
    i32XtalIdx = XTAL_PIOSC;
  } else if (ui32OscSrc == SYSCTL_OSC_INT30) {
    ui32Osc = 30000;
    ui32OscSelect = OSCSEL_LFIOSC;
  } else if (ui32OscSrc == SYSCTL_OSC_EXT32) {
    ui32Osc = 32768;
    ui32OscSelect = OSCSEL_RTC;
  } else if (ui32OscSrc == SYSCTL_OSC_MAIN) {
    if (i32XtalIdx > XTAL_LAST || i32XtalIdx < XTAL_FIRST_MOSC) return 0;
    ui32Osc = g_pui32Xtals[i32XtalIdx];
    ui32OscSelect = OSCSEL_MOSC;

    uint32_t ui32MOSCCTL = hw::read32(SYSCTL_BASE + SYSCTL_O_MOSCCTL);
    ui32MOSCCTL = (ui32MOSCCTL & ~SYSCTL_MOSCCTL_FIELD) | SYSCTL_MOSCCTL_OSCRNG;
    hw::write32(SYSCTL_BASE + SYSCTL_O_MOSCCTL, ui32MOSCCTL);

    // No poll left: the oscillator never came up.
    if (hw::wait_while(SYSCTL_BASE + SYSCTL_O_RIS, SYSCTL_INT_MOSCPUP, 0, MOSC_POLLS) == 0) return 0;
  } else {
    ui32Osc = 0;
    ui32OscSelect = 0;
  }

  if ((ui32Config & SYSCTL_USE_OSC) == 0) {
    const uint32_t ui32Vco = (ui32Config >> SYSCTL_CFG_VCO_S) & SYSCTL_CFG_VCO_M;
    // Besides the oscillators without a PLL row, a VCO index without a
    // table block and a request of 0 (a divide by zero below) stop here.
    if ((ui32OscSrc != SYSCTL_OSC_MAIN && ui32OscSrc != SYSCTL_OSC_INT) || ui32Vco > 1 || ui32SysClock == 0) {
      return 0;
    }

    hw::write32(SYSCTL_BASE + SYSCTL_O_MEMTIM0, _SysCtlMemTimingGet(25000000));
    hw::write32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG,
                (hw::read32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG) & RSCLKCFG_KEEP_PLL) | SYSCTL_RSCLKCFG_MEMTIMU);
    hw::write32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG, hw::read32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG) | ui32OscSelect);

    const uint32_t *pui32Row = g_pppui32XTALtoVCO[ui32Vco][i32XtalIdx - XTAL_FIRST_MOSC];
    const uint32_t ui32Q =
        (g_pui32VCOFrequencies[ui32Vco] + ui32SysClock - 1) / ui32SysClock - 1;  // quotient rounded up
    hw::write32(SYSCTL_BASE + SYSCTL_O_PLLFREQ1, pui32Row[1]);
    hw::write32(SYSCTL_BASE + SYSCTL_O_PLLFREQ1,
                hw::read32(SYSCTL_BASE + SYSCTL_O_PLLFREQ1) | (ui32Q << SYSCTL_PLLFREQ1_Q_S));
    hw::write32(SYSCTL_BASE + SYSCTL_O_PLLFREQ0,
                pui32Row[0] | (hw::read32(SYSCTL_BASE + SYSCTL_O_PLLFREQ0) & SYSCTL_PLLFREQ0_PLLPWR));

    // The PLL system divider of 1 below halves the Q output.
    ui32SysClock = _SysCtlFrequencyGet(ui32Osc) / 2;
    hw::write32(SYSCTL_BASE + SYSCTL_O_MEMTIM0, _SysCtlMemTimingGet(ui32SysClock));

    if (hw::read32(SYSCTL_BASE + SYSCTL_O_PLLFREQ0) & SYSCTL_PLLFREQ0_PLLPWR) {
      hw::write32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG,
                  hw::read32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG) | SYSCTL_RSCLKCFG_NEWFREQ);
    } else {
      hw::write32(SYSCTL_BASE + SYSCTL_O_PLLFREQ0,
                  hw::read32(SYSCTL_BASE + SYSCTL_O_PLLFREQ0) | SYSCTL_PLLFREQ0_PLLPWR);
    }

    // No poll left: the PLL never locked.
    if (hw::wait_while(SYSCTL_BASE + SYSCTL_O_PLLSTAT, SYSCTL_PLLSTAT_LOCK, 0, PLL_POLLS) == 0) {
      ui32SysClock = 0;
    } else {
      hw::write32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG,
                  hw::read32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG) | ui32OscSelect | RSCLKCFG_PLL_RUN);
    }

    // Oscillator source back to the internal 16 MHz one; the PLL input stays.
    hw::write32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG,
                hw::read32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG) & ~SYSCTL_RSCLKCFG_OSCSRC_M);
    return ui32SysClock;
  }

  hw::write32(SYSCTL_BASE + SYSCTL_O_MEMTIM0, _SysCtlMemTimingGet(SYSCTL_PIOSC_HZ));
  hw::write32(SYSCTL_BASE + SYSCTL_O_PLLFREQ0, hw::read32(SYSCTL_BASE + SYSCTL_O_PLLFREQ0) & ~SYSCTL_PLLFREQ0_PLLPWR);
  hw::write32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG,
              (hw::read32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG) & RSCLKCFG_KEEP_OSC) | SYSCTL_RSCLKCFG_MEMTIMU);

  uint32_t ui32SysDiv;
  if (ui32SysClock == 0) {
    ui32SysDiv = 0;
  } else {
    ui32SysDiv = ui32Osc / ui32SysClock;
    if (ui32SysDiv != 0) ui32SysDiv -= 1;
    ui32SysClock = ui32Osc / (ui32SysDiv + 1);
  }

  hw::write32(SYSCTL_BASE + SYSCTL_O_MEMTIM0, _SysCtlMemTimingGet(ui32SysClock));
  hw::write32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG, hw::read32(SYSCTL_BASE + SYSCTL_O_RSCLKCFG) |
                                                   (ui32SysDiv << SYSCTL_RSCLKCFG_OSYSDIV_S) | ui32OscSelect |
                                                   SYSCTL_RSCLKCFG_MEMTIMU);
  return ui32SysClock;
}

extern "C" void SysCtlPeripheralEnable(uint32_t ui32Peripheral) {
  // One store to the bit's bit-band alias: the other bits are untouched.
  hw::write32(bitband_alias(SYSCTL_BASE + SYSCTL_O_RCGC + ((ui32Peripheral >> 8) & 0xFF), ui32Peripheral & 0xFF), 1);
}

extern "C" bool SysCtlPeripheralReady(uint32_t ui32Peripheral) {
  return hw::read32(bitband_alias(SYSCTL_BASE + SYSCTL_O_PR + ((ui32Peripheral >> 8) & 0xFF), ui32Peripheral & 0xFF)) !=
         0;
}

// KX4420 clock: SysCtlClockSet and SysCtlDelay.

namespace {

// Clock configuration word of SysCtlClockSet, where it differs from the registers.
constexpr uint32_t CFG4420_OSCSRC2_HI = 0x00000008;  // to register 2's third source bit, 3 places up
constexpr uint32_t CFG4420_XTAL_OSCSRC = SYSCTL_RCC_XTAL_M | SYSCTL_RCC_OSCSRC_M;
constexpr uint32_t CFG4420_RCC_DIV = SYSCTL_RCC_SYSDIV_M | SYSCTL_RCC_USESYSDIV | SYSCTL_RCC_MOSCDIS;
constexpr uint32_t CFG4420_RCC_KEEP = ~CFG4420_RCC_DIV;
// Register 2 takes its use bit and its low source bits from the word.
constexpr uint32_t CFG4420_RCC2_FROM = SYSCTL_RCC2_USERCC2 | SYSCTL_RCC_OSCSRC_M;
constexpr uint32_t CFG4420_RCC2_KEEP = ~(SYSCTL_RCC2_USERCC2 | SYSCTL_RCC2_OSCSRC2_M);

constexpr uint32_t MOSC4420_POLLS = 524288;
constexpr uint32_t PLL4420_POLLS = 32768;
constexpr uint32_t CLOCK_SWITCH_DELAY = 16;

}  // namespace

extern "C" void SysCtlClockSet(uint32_t ui32Config) {
  uint32_t ui32RCC = hw::read32(SYSCTL_BASE + SYSCTL_O_RCC);
  uint32_t ui32RCC2 = hw::read32(SYSCTL_BASE + SYSCTL_O_RCC2);

  // Run from the oscillator, undivided, while the clock changes.
  ui32RCC |= SYSCTL_RCC_BYPASS;
  ui32RCC &= ~SYSCTL_RCC_USESYSDIV;
  ui32RCC2 |= SYSCTL_RCC2_BYPASS2;
  hw::write32(SYSCTL_BASE + SYSCTL_O_RCC, ui32RCC);
  hw::write32(SYSCTL_BASE + SYSCTL_O_RCC2, ui32RCC2);

  if ((ui32RCC & SYSCTL_RCC_MOSCDIS) && !(ui32Config & SYSCTL_RCC_MOSCDIS)) {
    hw::write32(SYSCTL_BASE + SYSCTL_O_MISC, SYSCTL_INT_MOSCPUP);
    ui32RCC &= ~SYSCTL_RCC_MOSCDIS;
    hw::write32(SYSCTL_BASE + SYSCTL_O_RCC, ui32RCC);
    // No oscillator: stay bypassed and change nothing else.
    if (hw::wait_while(SYSCTL_BASE + SYSCTL_O_RIS, SYSCTL_INT_MOSCPUP, 0, MOSC4420_POLLS) == 0) return;
  }

  ui32RCC = (ui32RCC & ~CFG4420_XTAL_OSCSRC) | (ui32Config & CFG4420_XTAL_OSCSRC);
  hw::write32(SYSCTL_BASE + SYSCTL_O_RCC, ui32RCC);

  ui32RCC = (ui32RCC & ~SYSCTL_RCC_PWRDN) | (ui32Config & SYSCTL_RCC_PWRDN);
  ui32RCC2 =
      (ui32RCC2 & CFG4420_RCC2_KEEP) | (ui32Config & CFG4420_RCC2_FROM) | ((ui32Config & CFG4420_OSCSRC2_HI) << 3);
  hw::write32(SYSCTL_BASE + SYSCTL_O_RCC2, ui32RCC2);
  ui32RCC2 = (ui32RCC2 & ~SYSCTL_RCC2_PWRDN2) | (ui32Config & SYSCTL_RCC2_PWRDN2);

  hw::write32(SYSCTL_BASE + SYSCTL_O_MISC, SYSCTL_INT_PLLL);

  // The register in use is written last.
  if (ui32RCC2 & SYSCTL_RCC2_USERCC2) {
    hw::write32(SYSCTL_BASE + SYSCTL_O_RCC2, ui32RCC2);
    hw::write32(SYSCTL_BASE + SYSCTL_O_RCC, ui32RCC);
  } else {
    hw::write32(SYSCTL_BASE + SYSCTL_O_RCC, ui32RCC);
    hw::write32(SYSCTL_BASE + SYSCTL_O_RCC2, ui32RCC2);
  }

  ui32RCC = (ui32RCC & CFG4420_RCC_KEEP) | (ui32Config & CFG4420_RCC_DIV);
  ui32RCC2 = (ui32RCC2 & ~SYSCTL_RCC2_SYSDIV2_M) | (ui32Config & SYSCTL_RCC2_SYSDIV2_M);
  if (ui32Config & SYSCTL_RCC2_DIV400) {
    ui32RCC2 = (ui32RCC2 & ~SYSCTL_RCC2_SYSDIV2LSB) | (ui32Config & (SYSCTL_RCC2_DIV400 | SYSCTL_RCC2_SYSDIV2LSB));
    ui32RCC |= SYSCTL_RCC_USESYSDIV;
  } else {
    ui32RCC2 &= ~SYSCTL_RCC2_DIV400;
  }

  if (!(ui32Config & SYSCTL_RCC_BYPASS)) {
    // Locked or not, the clock moves to the PLL.
    hw::wait_while(SYSCTL_BASE + SYSCTL_O_PLLSTAT, SYSCTL_PLLSTAT_LOCK, 0, PLL4420_POLLS);
    ui32RCC &= ~SYSCTL_RCC_BYPASS;
    ui32RCC2 &= ~SYSCTL_RCC2_BYPASS2;
  }

  hw::write32(SYSCTL_BASE + SYSCTL_O_RCC, ui32RCC);
  hw::write32(SYSCTL_BASE + SYSCTL_O_RCC2, ui32RCC2);

  SysCtlDelay(CLOCK_SWITCH_DELAY);
}

#ifdef KX_HOST
extern "C" void SysCtlDelay(uint32_t ui32Count) {
  // subs (1 cycle) and a taken bne (2 cycles) per iteration: a choice. A
  // count of 0 wraps and runs 2^32 iterations.
  constexpr uint64_t kCyclesPerIteration = 3;
  uint64_t ui64Cycles = kCyclesPerIteration * (ui32Count != 0 ? ui32Count : (uint64_t{1} << 32));
  while (ui64Cycles != 0) {
    const uint32_t ui32Chunk = ui64Cycles > 0x80000000u ? 0x80000000u : static_cast<uint32_t>(ui64Cycles);
    kx_core_cycles(ui32Chunk);
    ui64Cycles -= ui32Chunk;
  }
}
#else
extern "C" void SysCtlDelay(uint32_t ui32Count) {
  // Two instructions an iteration, no memory access; 0 wraps to 2^32.
  __asm volatile(
      "1: subs %0, %0, #1\n\t"
      "bne 1b"
      : "+r"(ui32Count)
      :
      : "cc");
}
#endif
