// ADC driver: the register sequence of each operation, against the ADC model
// alone on a bare machine.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driverlib/adc.h"
#include "regs/adc.h"
#include "regs/memmap.h"
#include "seam/hw.h"
#include "sim/machine/host_core.h"
#include "sim/models/adc.h"
#include "tests/support/bus_trace.h"
#include "tests/support/registers.h"

namespace {

using kxtest::Access;
using kxtest::BusTrace;
using kxtest::R;
using kxtest::W;

// Runs the ADC driver against a simulated ADC mapped at ADC0's address and compares the exact,
// ordered list of register reads and writes each call makes. A typical test presets registers,
// opens a BusTrace so the presets stay out of it, makes one driver call and compares the trace.
// Tests that need results first configure and enable a sequencer, trigger it and let virtual time
// pass, since a conversion finishes only as the clock advances. Presets are often all ones or
// other nonzero patterns, so that a write disturbing a neighbouring field shows up.
constexpr std::uint32_t kAdc0 = ADC0_BASE;
constexpr std::uint32_t kActss = kAdc0 + ADC_O_ACTSS, kRis = kAdc0 + ADC_O_RIS, kIm = kAdc0 + ADC_O_IM,
                        kIsc = kAdc0 + ADC_O_ISC, kEmux = kAdc0 + ADC_O_EMUX, kTssel = kAdc0 + ADC_O_TSSEL,
                        kSspri = kAdc0 + ADC_O_SSPRI, kPssi = kAdc0 + ADC_O_PSSI;
constexpr std::uint32_t kDcctl0 = kAdc0 + ADC_O_DCCTL0, kDccmp0 = kAdc0 + ADC_O_DCCMP0;
// Sequencer n's registers
constexpr std::uint32_t ssmux(unsigned n) { return kxtest::adc_seq(kAdc0, n, ADC_O_X_SSMUX); }
// These helpers give the address of one register of sequencer n, so expected traces can be written
// per sequencer.
constexpr std::uint32_t ssctl(unsigned n) { return kxtest::adc_seq(kAdc0, n, ADC_O_X_SSCTL); }
constexpr std::uint32_t ssfifo(unsigned n) { return kxtest::adc_seq(kAdc0, n, ADC_O_X_SSFIFO); }
constexpr std::uint32_t ssfstat(unsigned n) { return kxtest::adc_seq(kAdc0, n, ADC_O_X_SSFSTAT); }
constexpr std::uint32_t ssop(unsigned n) { return kxtest::adc_seq(kAdc0, n, ADC_O_X_SSOP); }
constexpr std::uint32_t ssdc(unsigned n) { return kxtest::adc_seq(kAdc0, n, ADC_O_X_SSDC); }
constexpr std::uint32_t ssemux(unsigned n) { return kxtest::adc_seq(kAdc0, n, ADC_O_X_SSEMUX); }
constexpr std::uint32_t sstsh(unsigned n) { return kxtest::adc_seq(kAdc0, n, ADC_O_X_SSTSH); }

constexpr std::uint32_t kFifoEmpty = ADC_SSFSTAT_EMPTY;

class AdcDriver : public ::testing::Test {
 protected:
  AdcDriver() {
    m.bus().map(kAdc0, 0x1000, adc, "ADC0");
    adc.irq = [this](unsigned n, bool high) { m.nvic().set_irq_line(14 + n, high); };
    adc.analog_input = [](unsigned channel) { return 0.5 + 0.25 * channel; };
  }
  std::uint32_t reg(std::uint32_t addr) { return m.bus().peek(addr); }

  // Sequencer n: one step on `config`'s channel, started by the processor.
  void one_step(unsigned n, std::uint32_t step_config) {
    // Using n as the priority too gives each sequencer a different one, however many a test sets
    // up. This matches the register's reset value 0x3210, where field n holds n.
    ADCSequenceConfigure(kAdc0, n, 0, n);
    ADCSequenceStepConfigure(kAdc0, n, 0, step_config);
    ADCSequenceEnable(kAdc0, n);
  }
  // Triggers sequencer n, which must already be enabled, then lets 3 us of virtual time pass so
  // that a one-step sequence has finished when this returns.
  void convert(unsigned n) {
    ADCProcessorTrigger(kAdc0, n);
    core.advance(sim::from_us(3));
  }
  // Comparator 0 interrupts on every result (high band from 0), fed by sequencer 3.
  void raise_comparator() {
    // The comparator is set up before the conversion, so that the very first result already meets
    // its condition.
    hw::write32(kDccmp0, 0);
    hw::write32(kDcctl0, 0x1C);
    // Comparator field 0x8 sends the result to comparator 0, and 0x20 ends the sequence. The
    // step's own interrupt bit 0x40 is left out, so this raises the comparator's flag without
    // asking for sequencer 3's.
    one_step(3, 0x80000 | 0x20);
    convert(3);
  }

  // Must stay declared before core and adc: members are built in order and both of these take the
  // machine at construction.
  sim::Machine m{sim::MachineConfig{112}};
  sim::HostCore core{m};
  sim::Adc adc{m, "ADC0", kAdc0};
};

// ---- ADCSequenceConfigure -----------------------------------------------------

struct ConfigureCase {
  unsigned seq;
  // The trigger's low four bits replace the sequencer's field in EMUX, and the priority's low two
  // bits replace its field in SSPRI. For sequencer 1 with the timer trigger and priority 0, 0x1111
  // becomes 0x1151 and 0x3210 becomes 0x3200.
  std::uint32_t trigger, priority;
  std::vector<Access> expected;  // from EMUX 0x1111, SSPRI at reset (0x3210), TSSEL 0x30303030
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct; it makes a failing row readable.
void PrintTo(const ConfigureCase &c, std::ostream *os) {
  *os << "sequencer " << c.seq << ", trigger 0x" << std::hex << c.trigger << ", priority " << c.priority;
}

class AdcSequenceConfigure : public AdcDriver, public ::testing::WithParamInterface<ConfigureCase> {};

// Compares the whole trace, so a trigger source access for a non-PWM code fails as surely as a
// wrong value would.
TEST_P(AdcSequenceConfigure, ReplacesTheSequencersFieldsAndTheSourceOnlyForPwmCodes) {
  const ConfigureCase &c = GetParam();
  hw::write32(kEmux, 0x1111);
  // Puts 3 in the source field of all four bytes, so replacing one byte's field can be told from
  // touching the others.
  hw::write32(kTssel, 0x30303030);
  BusTrace trace(m);
  ADCSequenceConfigure(kAdc0, c.seq, c.trigger, c.priority);
  EXPECT_EQ(trace.accesses(), c.expected);
}

// The PWM rows trace as follows. Trigger 0x27 has code 7 and source 2: 7 - 6 = 1, so byte 1 of the
// source register goes from 0x30 to 0x20. Trigger 0x19 has code 9 and source 1: 9 - 6 = 3, so byte
// 3 goes from 0x30 to 0x10.
INSTANTIATE_TEST_SUITE_P(
    Codes, AdcSequenceConfigure,
    ::testing::Values(
        // Timer trigger: the trigger source select register is not touched.
        ConfigureCase{
            1, ADC_TRIGGER_TIMER, 0, {R(kEmux, 0x1111), W(kEmux, 0x1151), R(kSspri, 0x3210), W(kSspri, 0x3200)}},
        ConfigureCase{
            3, ADC_TRIGGER_PROCESSOR, 2, {R(kEmux, 0x1111), W(kEmux, 0x0111), R(kSspri, 0x3210), W(kSspri, 0x2210)}},
        // Priority keeps two bits.
        ConfigureCase{0, 0x0, 0x7, {R(kEmux, 0x1111), W(kEmux, 0x1110), R(kSspri, 0x3210), W(kSspri, 0x3213)}},
        // PWM codes 6-9: bits 5:4 go to the field of code - 6.
        ConfigureCase{0,
                      0x27,
                      1,
                      {R(kEmux, 0x1111), W(kEmux, 0x1117), R(kSspri, 0x3210), W(kSspri, 0x3211), R(kTssel, 0x30303030),
                       W(kTssel, 0x30302030)}},
        ConfigureCase{2,
                      0x19,
                      0,
                      {R(kEmux, 0x1111), W(kEmux, 0x1911), R(kSspri, 0x3210), W(kSspri, 0x3010), R(kTssel, 0x30303030),
                       W(kTssel, 0x10303030)}}));

// ---- ADCSequenceStepConfigure -------------------------------------------------

TEST_F(AdcDriver, StepWithComparatorCodeEightSelectsComparatorZeroAndSetsTheStepOperationBit) {
  // All ones here, and ones in each field of the extended mux, prove that the step's old field is
  // cleared before the new value goes in.
  hw::write32(ssmux(0), 0xFFFFFFFF);
  hw::write32(ssemux(0), 0x11111111);
  hw::write32(ssctl(0), 0xFFFFFFFF);
  hw::write32(sstsh(0), 0xFFFFFFFF);
  hw::write32(ssdc(0), 0xFFFFFFFF);
  BusTrace trace(m);
  // Step 2: channel 3, interrupt and end, comparator field 0x8.
  ADCSequenceStepConfigure(kAdc0, 0, 2, ADC_STEP_COMPARATOR | ADC_STEP_CH3 | ADC_STEP_IE | ADC_STEP_END);
  // Step 2 owns bits 11:8 of each register. Channel 3 turns that digit of the mux into 3,
  // interrupt plus end turn the control digit into 6, and the unset extended mux and
  // sample-and-hold become 0. Comparator code 8 splits in two: its low three bits select
  // comparator 0, and its top bit becomes 0x100 in the step operation register.
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{
                                  R(ssmux(0), 0xFFFFFFFF),
                                  W(ssmux(0), 0xFFFFF3FF),
                                  R(ssemux(0), 0x11111111),
                                  W(ssemux(0), 0x11111011),
                                  R(ssctl(0), 0xFFFFFFFF),
                                  W(ssctl(0), 0xFFFFF6FF),
                                  R(sstsh(0), 0xFFFFFFFF),
                                  W(sstsh(0), 0xFFFFF0FF),
                                  R(ssdc(0), 0xFFFFFFFF),
                                  W(ssdc(0), 0xFFFFF0FF),
                                  R(ssop(0), 0x00000000),
                                  W(ssop(0), 0x00000100),
                              }));
}

TEST_F(AdcDriver, StepWithoutComparatorClearsTheStepOperationBitAndLeavesComparatorSelect) {
  hw::write32(ssmux(1), 0xFFFF);
  hw::write32(ssctl(1), 0xFFFF);
  hw::write32(sstsh(1), 0xFFFF);
  hw::write32(ssop(1), 0x1111);
  // A nonzero comparator selection, so that the untouched-register check at the end means
  // something.
  hw::write32(ssdc(1), 0x7777);
  BusTrace trace(m);
  // Step 1: channel 2, differential and interrupt, extended mux 1, sample-and-hold 0xA.
  ADCSequenceStepConfigure(kAdc0, 1, 1, 0x00A00152);
  // Step 1 owns bits 7:4. From 0x00A00152, the digit 2 goes to the mux, 5 to the control register,
  // 1 to the extended mux and 0xA to the sample-and-hold register. The step operation value 0x1111
  // loses only bit 4 and becomes 0x1101.
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{
                                  R(ssmux(1), 0xFFFF),
                                  W(ssmux(1), 0xFF2F),
                                  R(ssemux(1), 0x0000),
                                  W(ssemux(1), 0x0010),
                                  R(ssctl(1), 0xFFFF),
                                  W(ssctl(1), 0xFF5F),
                                  R(sstsh(1), 0xFFFF),
                                  W(sstsh(1), 0xFFAF),
                                  R(ssop(1), 0x1111),
                                  W(ssop(1), 0x1101),
                              }));
  EXPECT_EQ(reg(ssdc(1)), 0x7777u);
}

// ---- enable, disable, processor trigger ---------------------------------------

TEST_F(AdcDriver, EnableAndDisableChangeOnlyTheSequencersBit) {
  // Sequencers 0 and 2 start enabled. Enabling 1 gives 0x7, then disabling 2 gives 0x3, with
  // sequencer 0 untouched throughout.
  hw::write32(kActss, 0x5);
  BusTrace trace(m);
  ADCSequenceEnable(kAdc0, 1);
  ADCSequenceDisable(kAdc0, 2);
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(kActss, 0x5), W(kActss, 0x7), R(kActss, 0x7), W(kActss, 0x3)}));
}

TEST_F(AdcDriver, ProcessorTriggerPassesFlagsThroughAndSetsTheSequencerBit) {
  BusTrace trace(m);
  // The argument mixes a sequencer number with a high flag bit. The number 1 becomes the bit 1 <<
  // 1 = 0x2 and the flag is kept as it is, giving 0x08000002.
  ADCProcessorTrigger(kAdc0, 0x08000000 | 1);
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(kPssi, 0), W(kPssi, 0x08000002)}));
}

TEST_F(AdcDriver, ProcessorTriggerStartsAnEnabledSequencer) {
  one_step(2, 0x61);  // channel 1, interrupt, end
  BusTrace trace(m);
  ADCProcessorTrigger(kAdc0, 2);
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(kPssi, 0), W(kPssi, 0x4)}));
  // Advances by exactly one conversion time, after which the single step must have set sequencer
  // 2's flag, 0x4, and left a result in the FIFO.
  core.advance(sim::Adc::kConversionTime);
  EXPECT_EQ(reg(kRis), 0x4u);
  EXPECT_EQ(reg(ssfstat(2)) & kFifoEmpty, 0u);
}

// ---- ADCSequenceDataGet ---------------------------------------------------------

class AdcDataGetEmpty : public AdcDriver, public ::testing::WithParamInterface<unsigned> {};

TEST_P(AdcDataGetEmpty, ReturnsZeroStoresNothingAfterOneStatusRead) {
  const unsigned n = GetParam();
  // Nine words, one more than the driver's limit of eight, all preset so that any store is
  // noticed.
  std::array<std::uint32_t, 9> buffer;
  buffer.fill(0xDEADBEEF);
  BusTrace trace(m);
  EXPECT_EQ(ADCSequenceDataGet(kAdc0, n, buffer.data()), 0);
  // The FIFO register must not be read when the status says empty; one status read is the whole
  // access list.
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(ssfstat(n), kFifoEmpty)}));
  for (std::uint32_t w : buffer) EXPECT_EQ(w, 0xDEADBEEFu);
}

INSTANTIATE_TEST_SUITE_P(Sequencers, AdcDataGetEmpty, ::testing::Values(0u, 1u, 2u, 3u));

TEST_F(AdcDriver, DataGetStopsAfterEightWordsWhileResultsKeepArriving) {
  // Eight steps of channel 0 (0.5 V: 620), the last with the end bit.
  ADCSequenceConfigure(kAdc0, 0, 0, 0);
  // Only step 7 carries the end bit, so one trigger produces eight results.
  for (unsigned s = 0; s < 8; ++s) ADCSequenceStepConfigure(kAdc0, 0, s, s == 7 ? 0x20 : 0x00);
  ADCSequenceEnable(kAdc0, 0);
  convert(0);
  core.advance(sim::from_us(10));
  // Stops here if the FIFO is not full, because the counts below depend on starting with eight
  // results.
  ASSERT_NE(reg(ssfstat(0)) & 0x1000, 0u) << "FIFO full";
  // A second sequence converts while the FIFO is read out.
  hw::write32(kPssi, 0x1);
  // Four words more than the call may fill; they must keep their preset value.
  std::array<std::uint32_t, 12> buffer;
  buffer.fill(0xDEADBEEF);
  BusTrace trace(m);
  // The FIFO still holds data at the eighth word, so it is the driver's own limit that ends the
  // loop and protects a caller's eight-word buffer.
  EXPECT_EQ(ADCSequenceDataGet(kAdc0, 0, buffer.data()), 8);

  const std::vector<Access> log = trace.accesses();
  // Eight pairs of status read and data read make 16 accesses, and one last status read makes 17.
  // An assert, as the loop below indexes the log by these positions.
  ASSERT_EQ(log.size(), 17u);
  for (unsigned i = 0; i < 8; ++i) {
    EXPECT_EQ(log[2 * i].addr, ssfstat(0));
    EXPECT_EQ(log[2 * i].value & kFifoEmpty, 0u);
    EXPECT_EQ(log[2 * i + 1], R(ssfifo(0), 620));
    EXPECT_EQ(buffer[i], 620u);
  }
  EXPECT_EQ(log[16].addr, ssfstat(0));
  EXPECT_EQ(log[16].value & kFifoEmpty, 0u) << "more results had arrived";
  for (unsigned i = 8; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xDEADBEEFu);
  EXPECT_EQ(reg(ssfstat(0)) & kFifoEmpty, 0u) << "the rest stays in the FIFO";
}

// ---- ADCIntStatus -----------------------------------------------------------------

struct StatusCase {
  unsigned seq;
  bool comparator;
  int flagged;  // sequencer whose interrupt flag is set, or -1
  // Without masking, comparator bit 16 is copied to bits 19:16 and the sequencer's own bit there
  // is then flipped to 0. For sequencer 2 that leaves 0xF0000 - 0x40000 = 0xB0000, plus its own
  // flag 0x4, giving 0x000B0004.
  std::uint32_t expected;
};

void PrintTo(const StatusCase &c, std::ostream *os) {
  *os << "sequencer " << c.seq << (c.comparator ? ", comparator" : "") << ", flagged " << c.flagged;
}

class AdcRawStatus : public AdcDriver, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(AdcRawStatus, SpreadsTheComparatorBitOverTheOtherSequencersBits) {
  const StatusCase &c = GetParam();
  // Uses sequencer 3 to feed the comparator, so the rows flag only sequencers 0 to 2.
  if (c.comparator) raise_comparator();
  if (c.flagged >= 0) {
    one_step(static_cast<unsigned>(c.flagged), 0x60);
    convert(static_cast<unsigned>(c.flagged));
  }
  const std::uint32_t ris = reg(kRis);
  // Confirms that the set-up produced the comparator state the row asks for, before the driver's
  // answer is judged.
  ASSERT_EQ(ris & 0x10000, c.comparator ? 0x10000u : 0u);
  BusTrace trace(m);
  EXPECT_EQ(ADCIntStatus(kAdc0, c.seq, false), c.expected);
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(kRis, ris)}));
}

// The row that queries sequencer 0 with sequencer 1 flagged expects 0: another sequencer's flag
// must not leak into the answer.
INSTANTIATE_TEST_SUITE_P(Cases, AdcRawStatus,
                         ::testing::Values(StatusCase{0, true, -1, 0x000E0000}, StatusCase{0, true, 0, 0x000E0001},
                                           StatusCase{0, false, 0, 0x00000001}, StatusCase{0, false, -1, 0x0},
                                           StatusCase{0, false, 1, 0x0}, StatusCase{2, true, 2, 0x000B0004},
                                           StatusCase{2, false, 2, 0x00000004}));

TEST_F(AdcDriver, MaskedStatusIsTheSequencersTwoBitsOfTheInterruptStatusRegister) {
  raise_comparator();
  one_step(0, 0x60);
  convert(0);
  one_step(1, 0x60);
  convert(1);
  hw::write32(kIm, 0x00010003);  // sequencers 0 and 1, the comparator on sequencer 0's line
  const std::uint32_t isc = reg(kIsc);
  ASSERT_EQ(isc, 0x00010003u);
  BusTrace trace(m);
  // The masked path does not spread the comparator bit; it keeps bits n and 16 + n. From
  // 0x00010003, sequencer 0 gets 0x00010001 and sequencer 1 gets just 0x2, since bit 17 is clear.
  EXPECT_EQ(ADCIntStatus(kAdc0, 0, true), 0x00010001u);
  EXPECT_EQ(ADCIntStatus(kAdc0, 1, true), 0x00000002u);
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(kIsc, isc), R(kIsc, isc)}));
}

// ---- interrupt clear, enable, disable ---------------------------------------------

TEST_F(AdcDriver, IntClearIsOneWriteThatClearsTheFlag) {
  one_step(0, 0x60);
  convert(0);
  ASSERT_EQ(reg(kRis), 0x1u);
  BusTrace trace(m);
  ADCIntClear(kAdc0, 0);
  // The status register is cleared by writing ones, so a single write with the sequencer's bit is
  // enough and no read comes first.
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{W(kIsc, 0x1)}));
  EXPECT_EQ(reg(kRis), 0x0u);
}

TEST_F(AdcDriver, IntEnableClearsAStaleFlagBeforeUnmasking) {
  one_step(0, 0x60);
  convert(0);
  // Sequencer 2 is already unmasked, so the result 0x5 shows that its bit survives.
  hw::write32(kIm, 0x4);
  BusTrace trace(m);
  ADCIntEnable(kAdc0, 0);
  // The order matters: unmasking first would let the old flag raise the interrupt line before it
  // was cleared.
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{W(kIsc, 0x1), R(kIm, 0x4), W(kIm, 0x5)}));
  // The stale flag did not reach the interrupt controller.
  EXPECT_FALSE(m.exceptions().pending(16 + 14));
}

// Taking sequencer 1's bit 0x2 out of 0x00010007 leaves 0x00010005; the comparator bit and the
// other sequencers' bits stay.
TEST_F(AdcDriver, IntDisableClearsOnlyTheSequencersMaskBit) {
  hw::write32(kIm, 0x00010007);
  BusTrace trace(m);
  ADCIntDisable(kAdc0, 1);
  EXPECT_EQ(trace.accesses(), (std::vector<Access>{R(kIm, 0x00010007), W(kIm, 0x00010005)}));
}

}  // namespace
