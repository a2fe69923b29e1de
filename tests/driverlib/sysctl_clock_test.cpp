// The clock function: its register sequences, its failures, the
// frequencies it returns, and the clock the board then runs at.
#include <algorithm>
#include <functional>

#include "driverlib/sysctl.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "regs/systick.h"
#include "seam/hw.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

// The registers the clock function touches.
constexpr std::uint32_t DID0 = SYSCTL_BASE + SYSCTL_O_DID0, RIS = SYSCTL_BASE + SYSCTL_O_RIS,
                        MOSCCTL = SYSCTL_BASE + SYSCTL_O_MOSCCTL, RSCLKCFG = SYSCTL_BASE + SYSCTL_O_RSCLKCFG,
                        MEMTIM0 = SYSCTL_BASE + SYSCTL_O_MEMTIM0, PLLFREQ0 = SYSCTL_BASE + SYSCTL_O_PLLFREQ0,
                        PLLFREQ1 = SYSCTL_BASE + SYSCTL_O_PLLFREQ1, PLLSTAT = SYSCTL_BASE + SYSCTL_O_PLLSTAT;

constexpr std::uint32_t kImagesConfig = 0xF1000680;  // main oscillator, 25 MHz, PLL, VCO 1
// Ties the literal to the header's names at compile time. The crystal index sits in bits 6 to 10:
// 0x680 >> 6 is 26, the 25 MHz entry.
static_assert(kImagesConfig == (SYSCTL_XTAL_25MHZ | SYSCTL_OSC_MAIN | SYSCTL_USE_PLL | SYSCTL_CFG_VCO_480));

class ClockTest : public McuTest {};

TEST_F(ClockTest, ImagesCallMakesTheDocumentedSequenceAndReturns120MHz) {
  BusTrace trace(m);
  EXPECT_EQ(SysCtlClockFreqSet(kImagesConfig, 120000000), 120000000u);
  // 25 MHz / 5 x 96 gives the 480 MHz VCO; the 0x100 in PLLFREQ1 halves it to 240 MHz, and the 1
  // at the bottom of RSCLKCFG halves that to 120 MHz. Each MEMTIM0 write comes before the faster
  // clock it is for: 0x00910091 before the switch to the 25 MHz crystal, 0x01950195 before the PLL
  // is powered. Bit 31 of RSCLKCFG takes the timing over and reads back as 0.
  const std::vector<Access> expected = {
      R(DID0, kKx5810Did0),    R(MOSCCTL, 0x0000000C),  W(MOSCCTL, 0x00000010),
      R(RIS, 0x000),           R(RIS, 0x100),  // folded poll
      W(MEMTIM0, 0x00910091),  R(RSCLKCFG, 0x00000000), W(RSCLKCFG, 0x80000000),
      R(RSCLKCFG, 0x00000000), W(RSCLKCFG, 0x03300000), W(PLLFREQ1, 0x00000004),
      R(PLLFREQ1, 0x00000004), W(PLLFREQ1, 0x00000104), R(PLLFREQ0, 0x00000000),
      W(PLLFREQ0, 0x00000060), R(PLLFREQ1, 0x00000104), R(PLLFREQ0, 0x00000060),  // _SysCtlFrequencyGet
      W(MEMTIM0, 0x01950195),  R(PLLFREQ0, 0x00000060), R(PLLFREQ0, 0x00000060),
      W(PLLFREQ0, 0x00800060),                 // power up
      R(PLLSTAT, 0),           R(PLLSTAT, 1),  // folded poll
      R(RSCLKCFG, 0x03300000), W(RSCLKCFG, 0x93300001), R(RSCLKCFG, 0x13300001),
      W(RSCLKCFG, 0x13000001),
  };
  // Only RIS and PLLSTAT are folded, because the length of their polls depends on the model's
  // start-up times. Other repeated reads, such as the pair of PLLFREQ0, have to appear one by one.
  EXPECT_EQ(folded(trace.accesses(), {RIS, PLLSTAT}), expected);
  // The oscillator and the PLL each took a while.
  EXPECT_GT(reads_of(trace.accesses(), RIS), 100u);
  EXPECT_GT(reads_of(trace.accesses(), PLLSTAT), 100u);
  EXPECT_TRUE(m.diagnostics().empty());
}

TEST_F(ClockTest, AfterTheImagesCallTheBoardRunsAt120MHz) {
  ASSERT_EQ(SysCtlClockFreqSet(kImagesConfig, 120000000), 120000000u);
  EXPECT_EQ(m.cpu_hz(), 120000000u);
  EXPECT_EQ(mcu.sysctl().memory_timing(), 0x01950195u);

  // SysTick on the processor clock with a reload of 119999 wraps every 1 ms:
  // its count flag (cleared by each read) shows the wraps.
  hw::write32(SYSTICK_BASE + SYSTICK_O_LOAD, 119999);
  // Writing any value sets the SysTick counter to 0 and clears its count flag, so the first period
  // starts from the reload value rather than from a leftover count.
  hw::write32(SYSTICK_BASE + SYSTICK_O_VAL, 0);
  hw::write32(SYSTICK_BASE + SYSTICK_O_CTRL, SYSTICK_CTRL_ENABLE | SYSTICK_CTRL_CLKSOURCE);
  for (int period = 0; period < 3; ++period) {
    // 120000 cycles at 120 MHz last 1000 us. The check at 990 us catches a clock more than about 1
    // % fast, the one 10 us later a clock that is slow.
    core.advance(sim::from_us(990));
    EXPECT_EQ(hw::read32(SYSTICK_BASE + SYSTICK_O_CTRL) & SYSTICK_CTRL_COUNTFLAG, 0u) << "period " << period;
    core.advance(sim::from_us(10));
    EXPECT_EQ(hw::read32(SYSTICK_BASE + SYSTICK_O_CTRL) & SYSTICK_CTRL_COUNTFLAG, SYSTICK_CTRL_COUNTFLAG)
        << "period " << period;
  }
}

TEST_F(ClockTest, SecondCallWithThePllPoweredAppliesTheNewSettings) {
  ASSERT_EQ(SysCtlClockFreqSet(kImagesConfig, 120000000), 120000000u);
  BusTrace trace(m);
  EXPECT_EQ(SysCtlClockFreqSet(kImagesConfig, 60000000), 60000000u);
  const auto a = folded(trace.accesses(), {RIS, PLLSTAT});
  // PLL frequency register 0 keeps the power bit; the run-mode clock gets the apply bit.
  EXPECT_NE(std::find(a.begin(), a.end(), W(PLLFREQ0, 0x00800060)), a.end());
  // The apply bit is 0x40000000, set on top of the 0x03300000 that selects the crystal. The PLL
  // keeps its 240 MHz output, so 60 MHz comes from a final divider of 4.
  EXPECT_NE(std::find(a.begin(), a.end(), W(RSCLKCFG, 0x43300000)), a.end());
  EXPECT_EQ(m.cpu_hz(), 60000000u);
}

// ---- failures ---------------------------------------------------------------

struct FailureCase {
  const char *name;
  std::uint32_t config;
  // Breaks the model before the call. Null where the configuration word alone makes the call fail.
  std::function<void(sim::SysCtlKx5810 &)> knob;
  std::vector<Access> writes;  // every write before the return
  std::uint32_t status_polls;  // RIS reads (0: not counted)
  std::uint32_t lock_polls;    // PLLSTAT reads (0: not counted)
};

// The writes of the successful call up to powering the PLL, then one that differs: 0x03000000
// clears the 0x00300000 that put the processor on the crystal, so it runs from the internal
// oscillator again while the PLL is left unused.
const std::vector<Access> kPllPathWrites = {
    W(MOSCCTL, 0x10),        W(MEMTIM0, 0x00910091),  W(RSCLKCFG, 0x80000000), W(RSCLKCFG, 0x03300000),
    W(PLLFREQ1, 0x4),        W(PLLFREQ1, 0x104),      W(PLLFREQ0, 0x60),       W(MEMTIM0, 0x01950195),
    W(PLLFREQ0, 0x00800060), W(RSCLKCFG, 0x03000000),
};

class ClockFailure : public ClockTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ClockFailure, ReturnsZeroAfterOnlyTheDocumentedWrites) {
  const FailureCase &c = GetParam();
  if (c.knob) c.knob(mcu.sysctl());
  BusTrace trace(m);
  EXPECT_EQ(SysCtlClockFreqSet(c.config, 120000000), 0u);
  EXPECT_EQ(trace.writes(), c.writes);
  if (c.status_polls) {
    EXPECT_EQ(reads_of(trace.accesses(), RIS), c.status_polls);
  }
  if (c.lock_polls) {
    EXPECT_EQ(reads_of(trace.accesses(), PLLSTAT), c.lock_polls);
  }
  // Whatever failed, the processor still runs from the internal oscillator.
  EXPECT_EQ(m.cpu_hz(), 16000000u);
}

// The crystal index is bits 6 to 10: 0x200 gives 8, just below the first PLL row at 9, and 0x6C0
// gives 27, just past the last entry at 26. 0xF2000010 asks for VCO 2, where the tables hold 0 and
// 1. These words are refused before any register is written, whereas the oscillator and lock
// failures show up only after their polls run out, at 524288 and 32768 reads.
INSTANTIATE_TEST_SUITE_P(
    Table, ClockFailure,
    ::testing::Values(
        FailureCase{"Kx4420Identity", kImagesConfig, [](auto &s) { s.set_identity_kx4420(true); }, {}, 0, 0},
        FailureCase{"CrystalIndex8", 0xF1000200, nullptr, {}, 0, 0},
        FailureCase{"CrystalIndex27", 0xF10006C0, nullptr, {}, 0, 0},
        FailureCase{"OscillatorNeverUp",
                    kImagesConfig,
                    [](auto &s) { s.set_crystal_missing(true); },
                    {W(MOSCCTL, 0x10)},
                    524288,
                    0},
        FailureCase{"PllNeverLocks", kImagesConfig, [](auto &s) { s.set_pll_never_locks(true); }, kPllPathWrites, 0,
                    32768},
        FailureCase{"PllFrom30kHzOscillator", 0xF1000030, nullptr, {}, 0, 0},
        FailureCase{"PllFrom32kHzOscillator", 0xF1000038, nullptr, {}, 0, 0},
        FailureCase{"PllFromNoOscillator", 0xF1000008, nullptr, {}, 0, 0},
        FailureCase{"VcoIndexWithoutTable", 0xF2000010, nullptr, {}, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClockTest, Kx4420IdentityMakesOneReadOnly) {
  mcu.sysctl().set_identity_kx4420(true);
  BusTrace trace(m);
  EXPECT_EQ(SysCtlClockFreqSet(kImagesConfig, 120000000), 0u);
  // The full trace, where the failure table compares writes alone: after the identity word nothing
  // else is read either.
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(DID0, kKx4420Did0)}));
}

TEST_F(ClockTest, PllRequestOfZeroReturnsZeroWithoutDividing) {
  BusTrace trace(m);
  EXPECT_EQ(SysCtlClockFreqSet(kImagesConfig, 0), 0u);
  // The request is a divisor on the PLL path, so 0 is turned away; by then the main oscillator has
  // been started, but the clock source is still untouched.
  EXPECT_EQ(trace.writes(), (std::vector<Access>{W(MOSCCTL, 0x10)}));
}

// ---- frequencies through the PLL ---------------------------------------------

struct PllCase {
  const char *name;
  std::uint32_t config;
  std::uint32_t request;
  // Crystal fitted to the modelled board. It has to agree with the crystal named in config, or the
  // model would run at another rate than the one returned; the internal-oscillator row does not
  // depend on it.
  std::uint32_t crystal_hz;
  std::uint32_t result;
};

class PllFrequency : public ClockTest, public ::testing::WithParamInterface<PllCase> {};

TEST_P(PllFrequency, ReturnsTheClockTheBoardThenRunsAt) {
  const PllCase &c = GetParam();
  mcu.sysctl().set_crystal_hz(c.crystal_hz);
  EXPECT_EQ(SysCtlClockFreqSet(c.config, c.request), c.result);
  EXPECT_EQ(m.cpu_hz(), c.result);
  EXPECT_LE(c.result, c.request);
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
}

// Half the VCO is divided by the request and the quotient rounded up: 240 / 100 gives 3 and so 80
// MHz, 240 / 25 gives 10 and 24 MHz. VCO 0 has 160 MHz to divide, and for 120 MHz that gives 2, so
// the result is 80 MHz.
INSTANTIATE_TEST_SUITE_P(
    Table, PllFrequency,
    ::testing::Values(PllCase{"Vco1To120MHz", kImagesConfig, 120000000, 25000000, 120000000},
                      PllCase{"Vco0To120MHz", SYSCTL_XTAL_25MHZ | SYSCTL_OSC_MAIN | SYSCTL_USE_PLL | SYSCTL_CFG_VCO_320,
                              120000000, 25000000, 80000000},
                      PllCase{"Request100MHz", kImagesConfig, 100000000, 25000000, 80000000},
                      PllCase{"Request60MHz", kImagesConfig, 60000000, 25000000, 60000000},
                      PllCase{"Request25MHz", kImagesConfig, 25000000, 25000000, 24000000},
                      PllCase{"Crystal5MHzIndex9",
                              SYSCTL_XTAL_5MHZ | SYSCTL_OSC_MAIN | SYSCTL_USE_PLL | SYSCTL_CFG_VCO_480, 120000000,
                              5000000, 120000000},
                      PllCase{"Crystal12MHz", 0xF1000440, 120000000, 12000000, 120000000},
                      PllCase{"InternalOscillator", 0x01000010, 120000000, 25000000, 120000000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClockTest, InternalOscillatorThroughThePllUsesCrystalRow21AndLeavesTheMainOscillator) {
  BusTrace trace(m);
  EXPECT_EQ(SysCtlClockFreqSet(0x01000010, 120000000), 120000000u);
  const auto a = trace.accesses();
  for (const Access &x : a) EXPECT_NE(x.addr, MOSCCTL) << x;
  // Row 21 of VCO 1: multiplier 30, N = 0; PLL input the internal oscillator.
  EXPECT_NE(std::find(a.begin(), a.end(), W(PLLFREQ1, 0x0)), a.end());
  EXPECT_NE(std::find(a.begin(), a.end(), W(PLLFREQ0, 0x1E)), a.end());
  EXPECT_NE(std::find(a.begin(), a.end(), W(RSCLKCFG, 0x10000001)), a.end());
  EXPECT_FALSE(mcu.sysctl().mosc_running());
}

// ---- directly from the oscillator ----------------------------------------------

struct DirectCase {
  const char *name;
  std::uint32_t config;
  std::uint32_t request;
  // Value of the OSYSDIV field, one less than the division: 3 divides by 4.
  std::uint32_t divider;
  std::uint32_t result;
  // Differs from result only for a request of 0, which returns 0 while the processor stays at 16
  // MHz.
  std::uint32_t cpu_hz;
};

class DirectFrequency : public ClockTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectFrequency, SetsTheDividerAndReturnsTheResult) {
  const DirectCase &c = GetParam();
  BusTrace trace(m);
  EXPECT_EQ(SysCtlClockFreqSet(c.config, c.request), c.result);
  const std::uint32_t rsclkcfg = mcu.machine().bus().peek(RSCLKCFG);
  EXPECT_EQ((rsclkcfg & SYSCTL_RSCLKCFG_OSYSDIV_M) >> SYSCTL_RSCLKCFG_OSYSDIV_S, c.divider);
  EXPECT_EQ(rsclkcfg & SYSCTL_RSCLKCFG_USEPLL, 0u);  // no PLL
  EXPECT_EQ(m.cpu_hz(), c.cpu_hz);
  // The last write sets divider, source and apply-memory-timing in one step.
  const auto w = trace.writes();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back().addr, RSCLKCFG);
  // Checked in the written value, since the bit clears itself and would be gone from a later read
  // of the register.
  EXPECT_EQ(w.back().value & SYSCTL_RSCLKCFG_MEMTIMU, SYSCTL_RSCLKCFG_MEMTIMU);
}

// Here the quotient is rounded down, so the result can lie above the request: 16 / 5 gives 3 and
// 5333333 Hz. A quotient of 0, as for 20 MHz, leaves the field at 0 and the oscillator undivided.
INSTANTIATE_TEST_SUITE_P(Table, DirectFrequency,
                         ::testing::Values(DirectCase{"Internal4MHz", 0x00003810, 4000000, 3, 4000000, 4000000},
                                           DirectCase{"Internal5MHz", 0x00003810, 5000000, 2, 5333333, 5333333},
                                           DirectCase{"InternalAbove16MHz", 0x00003810, 20000000, 0, 16000000,
                                                      16000000},
                                           DirectCase{"InternalZero", 0x00003810, 0, 0, 0, 16000000},
                                           DirectCase{"Crystal25MHz", 0x00003E80, 25000000, 0, 25000000, 25000000},
                                           DirectCase{"Crystal12_5MHz", 0x00003E80, 12500000, 1, 12500000, 12500000},
                                           DirectCase{"LowFrequency30kHz", 0x00003830, 30000, 0, 30000, 30000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClockTest, DirectFromTheInternalOscillatorMakesTheDocumentedSequence) {
  BusTrace trace(m);
  EXPECT_EQ(SysCtlClockFreqSet(0x00003810, 4000000), 4000000u);
  // No poll and no access to MOSCCTL, as the main oscillator is not used. PLLFREQ0 is read and
  // written back to clear the PLL's power bit, already 0 here. 0xC00 in the last write is the
  // divider field 3 at bit 10, for 16 / 4 MHz.
  const std::vector<Access> expected = {
      R(DID0, kKx5810Did0),    W(MEMTIM0, 0x00300030), R(PLLFREQ0, 0), W(PLLFREQ0, 0),          R(RSCLKCFG, 0),
      W(RSCLKCFG, 0x80000000), W(MEMTIM0, 0x00300030), R(RSCLKCFG, 0), W(RSCLKCFG, 0x80000C00),
  };
  EXPECT_EQ(trace.accesses(), expected);
}

TEST_F(ClockTest, DirectPathPowersThePllDown) {
  ASSERT_EQ(SysCtlClockFreqSet(kImagesConfig, 120000000), 120000000u);
  EXPECT_EQ(SysCtlClockFreqSet(0x00003810, 16000000), 16000000u);
  EXPECT_EQ(m.bus().peek(PLLFREQ0) & SYSCTL_PLLFREQ0_PLLPWR, 0u);
  EXPECT_FALSE(mcu.sysctl().pll_locked());
  EXPECT_EQ(m.cpu_hz(), 16000000u);
}

// ---- private helpers -------------------------------------------------------------

TEST_F(ClockTest, MemTimingIsTheFirstEntryAtOrAboveTheClock) {
  // The steps are tried at their edges: 16000000 takes the first entry and one hertz more the
  // next, while 25 MHz takes the 40 MHz entry. Above the last entry, 120 MHz, the result is 0
  // rather than the slowest timing.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0x00300030},        {16000000, 0x00300030}, {16000001, 0x00910091},  {25000000, 0x00910091},
      {60000000, 0x00D200D2}, {80000000, 0x01130113}, {100000000, 0x01540154}, {120000000, 0x01950195},
      {120000001, 0},         {0xFFFFFFFF, 0},
  };
  BusTrace trace(m);
  for (auto [hz, timing] : cases) EXPECT_EQ(_SysCtlMemTimingGet(hz), timing) << hz;
  EXPECT_TRUE(trace.accesses().empty());
}

TEST_F(ClockTest, FrequencyGetReadsThePllRegistersAndHandlesTheFraction) {
  struct Case {
    std::uint32_t freq0, freq1, xtal, result;
  };
  // PLLFREQ0 holds the whole multiplier in bits 0 to 9 and 1024ths of it in bits 10 to 19;
  // PLLFREQ1 holds one less than the input divider in its low bits and one less than the output
  // divider from bit 8. So 0x000C005D is 93 + 768 / 1024 = 93.75, and 0x202 divides by 3 on each
  // side.
  const Case cases[] = {
      {0x00000060, 0x00000104, 25000000, 240000000},  // 25 MHz / 5 × 96 / 2
      {0x000C005D, 0x00000000, 5120000, 480000000},   // × 93.75
      {0x0001AC41, 0x00000000, 7372800, 480002400},   // × (65 + 107 / 1024)
      {0x00000050, 0x00000202, 18000000, 160000000},  // 18 MHz / 3 × 80 / 3
  };
  for (const Case &c : cases) {
    hw::write32(PLLFREQ1, c.freq1);
    hw::write32(PLLFREQ0, c.freq0);
    BusTrace trace(m);
    EXPECT_EQ(_SysCtlFrequencyGet(c.xtal), c.result);
    EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(PLLFREQ1, c.freq1), R(PLLFREQ0, c.freq0)}));
  }
}

TEST(ClockTables, HoldTheirDocumentedShape) {
  EXPECT_EQ(g_pui32Xtals[9], 5000000u);
  EXPECT_EQ(g_pui32Xtals[21], 16000000u);
  EXPECT_EQ(g_pui32Xtals[26], 25000000u);
  // The table holds half the VCO, the rate left after the divide by 2 that 0x100 in word 2
  // selects.
  EXPECT_EQ(g_pui32VCOFrequencies[0] * 2, 320000000u);
  EXPECT_EQ(g_pui32VCOFrequencies[1] * 2, 480000000u);
  // Every row gives its VCO within 0.1 %, and word 2 is 0x100.
  for (unsigned v = 0; v < 2; ++v) {
    for (unsigned i = 0; i < 18; ++i) {
      const std::uint32_t *row = g_pppui32XTALtoVCO[v][i];
      const double in = double(g_pui32Xtals[i + 9]) / ((row[1] & 0x1F) + 1);
      const double vco = in * ((row[0] & 0x3FF) + ((row[0] >> 10) & 0x3FF) / 1024.0);
      EXPECT_NEAR(vco, v ? 480e6 : 320e6, 480e3) << "VCO " << v << " crystal index " << i + 9;
      EXPECT_EQ(row[2], 0x100u);
    }
  }
  // _SysCtlMemTimingGet takes the first entry at or above the clock, which is the right one only
  // while the frequencies rise.
  for (unsigned i = 1; i < 6; ++i) EXPECT_LT(g_sXTALtoMEMTIM[i - 1].ui32Frequency, g_sXTALtoMEMTIM[i].ui32Frequency);
}

// Every entry as the clock function's tables give it: a fraction that is off
// by 1/1024 still locks within 0.1 % and would pass the test above.
TEST(ClockTables, HoldEveryEntryExactly) {
  const std::uint32_t xtals[27] = {
      1000000,  1843200,  2000000,  2457600,  3579545,  3686400,  4000000,  4096000,  4915200,
      5000000,  5120000,  6000000,  6144000,  7372800,  8000000,  8192000,  10000000, 12000000,
      12288000, 13560000, 14318180, 16000000, 16384000, 18000000, 20000000, 24000000, 25000000,
  };
  for (unsigned i = 0; i < 27; ++i) EXPECT_EQ(g_pui32Xtals[i], xtals[i]) << "crystal index " << i;
  EXPECT_EQ(g_pui32VCOFrequencies[0], 160000000u);
  EXPECT_EQ(g_pui32VCOFrequencies[1], 240000000u);

  const std::uint32_t memtim[6][2] = {{16000000, 0x00300030}, {40000000, 0x00910091},  {60000000, 0x00D200D2},
                                      {80000000, 0x01130113}, {100000000, 0x01540154}, {120000000, 0x01950195}};
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ(g_sXTALtoMEMTIM[i].ui32Frequency, memtim[i][0]) << "entry " << i;
    EXPECT_EQ(g_sXTALtoMEMTIM[i].ui32MemTiming, memtim[i][1]) << "entry " << i;
  }

  // Crystal index 9 to 26: PLL frequency register 0 and 1 for 320 MHz, then for 480 MHz.
  const std::uint32_t rows[18][4] = {
      {0x00000040, 0x0, 0x00000060, 0x0}, {0x0008003E, 0x0, 0x000C005D, 0x0}, {0x000000A0, 0x2, 0x00000050, 0x0},
      {0x00015434, 0x0, 0x0002004E, 0x0}, {0x0006702B, 0x0, 0x0001AC41, 0x0}, {0x00000028, 0x0, 0x0000003C, 0x0},
      {0x00010027, 0x0, 0x0009803A, 0x0}, {0x00000020, 0x0, 0x00000030, 0x0}, {0x00000050, 0x2, 0x00000028, 0x0},
      {0x0000AC1A, 0x0, 0x00010027, 0x0}, {0x00099417, 0x0, 0x00066023, 0x0}, {0x00059816, 0x0, 0x00086021, 0x0},
      {0x00000014, 0x0, 0x0000001E, 0x0}, {0x00088013, 0x0, 0x0004C01D, 0x0}, {0x000000A0, 0x8, 0x00000050, 0x2},
      {0x00000010, 0x0, 0x00000018, 0x0}, {0x00000028, 0x2, 0x00000014, 0x0}, {0x00000040, 0x4, 0x00000060, 0x4},
  };
  for (unsigned i = 0; i < 18; ++i) {
    for (unsigned v = 0; v < 2; ++v) {
      const std::uint32_t *row = g_pppui32XTALtoVCO[v][i];
      // Columns 0 and 1 are VCO 0 and columns 2 and 3 VCO 1. For index 26 they give 25 / 5 x 64 =
      // 320 and 25 / 5 x 96 = 480 MHz.
      EXPECT_EQ(row[0], rows[i][2 * v]) << "VCO " << v << " crystal index " << i + 9;
      EXPECT_EQ(row[1], rows[i][2 * v + 1]) << "VCO " << v << " crystal index " << i + 9;
      EXPECT_EQ(row[2], 0x100u) << "VCO " << v << " crystal index " << i + 9;
    }
  }
}

}  // namespace
}  // namespace kxtest
