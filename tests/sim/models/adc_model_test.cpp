// The ADC on the main board: conversions of the board's analog inputs,
// started by the processor or by timer 0, with FIFO, priorities and interrupts.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driverlib/adc.h"
#include "driverlib/gpio.h"
#include "seam/hw.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"
#include "sim/boards/kx5810_eval.h"
#include "tests/support/fixture.h"

namespace {

constexpr std::uint32_t kAdc0 = 0x40038000;
constexpr std::uint32_t kTimer0 = 0x40030000;
constexpr std::uint32_t kPortE = 0x40024000;
constexpr std::uint32_t kRis = kAdc0 + 0x04, kOstat = kAdc0 + 0x10;
constexpr std::uint32_t kFstat0 = kAdc0 + 0x4C, kFstat3 = kAdc0 + 0xAC;
constexpr std::uint32_t kFifoEmpty = 0x100, kFifoFull = 0x1000;
constexpr unsigned kAdcVector = 30;

class AdcOnBoard : public kxtest::BoardTest {
 protected:
  AdcOnBoard() {
    for (std::uint32_t p : {0xF0003800u, 0xF0000804u, 0xF0000400u}) {
      SysCtlPeripheralEnable(p);
      while (!SysCtlPeripheralReady(p)) {
      }
    }
  }
  std::uint32_t reg(std::uint32_t addr) { return m.bus().peek(addr); }
  // Polls the raw flag of sequencer n as voltscan does; false if it never rises.
  bool wait_flag(unsigned n) {
    for (int i = 0; i < 10000; ++i)
      if (ADCIntStatus(kAdc0, n, false) & (1u << n)) return true;
    return false;
  }
};

TEST_F(AdcOnBoard, FourStepProcessorSequenceReturnsTheFourInputsInStepOrder) {
  const std::array<double, 4> volts = {0.5, 1.0, 2.0, 3.3};
  for (unsigned n = 0; n < 4; ++n) board.set_analog_input(n, volts[n]);
  GPIOPinTypeADC(kPortE, 0x0F);
  ADCSequenceConfigure(kAdc0, 0, 0, 0);
  ADCSequenceStepConfigure(kAdc0, 0, 0, 0x00);
  ADCSequenceStepConfigure(kAdc0, 0, 1, 0x01);
  ADCSequenceStepConfigure(kAdc0, 0, 2, 0x02);
  ADCSequenceStepConfigure(kAdc0, 0, 3, 0x63);
  ADCSequenceEnable(kAdc0, 0);
  ADCIntClear(kAdc0, 0);

  const sim::Time start = m.now();
  ADCProcessorTrigger(kAdc0, 0);
  ASSERT_TRUE(wait_flag(0));
  // Four conversions of 1 us each.
  EXPECT_GE(m.now() - start, 4 * sim::Adc::kConversionTime);
  EXPECT_LT(m.now() - start, 5 * sim::Adc::kConversionTime);
  ADCIntClear(kAdc0, 0);
  std::array<std::uint32_t, 8> results{};
  ASSERT_EQ(ADCSequenceDataGet(kAdc0, 0, results.data()), 4);
  // floor(v / 3.3 x 4096), at most 4095
  EXPECT_EQ(results[0], 620u);
  EXPECT_EQ(results[1], 1241u);
  EXPECT_EQ(results[2], 2482u);
  EXPECT_EQ(results[3], 4095u);
}

TEST_F(AdcOnBoard, InputWhosePinIsNotInAnalogModeReadsZero) {
  for (unsigned n = 0; n < 4; ++n) board.set_analog_input(n, 3.0);
  GPIOPinTypeADC(kPortE, 0x0E);     // PE3, PE2, PE1: AIN0-AIN2
  GPIOPinTypeGPIOInput(kPortE, 0x01);  // PE0 (AIN3) digital
  ADCSequenceConfigure(kAdc0, 1, 0, 0);
  ADCSequenceStepConfigure(kAdc0, 1, 0, 0x02);
  ADCSequenceStepConfigure(kAdc0, 1, 1, 0x63);
  ADCSequenceEnable(kAdc0, 1);
  ADCProcessorTrigger(kAdc0, 1);
  ASSERT_TRUE(wait_flag(1));
  std::array<std::uint32_t, 8> results{};
  ASSERT_EQ(ADCSequenceDataGet(kAdc0, 1, results.data()), 2);
  EXPECT_EQ(results[0], 3723u);
  EXPECT_EQ(results[1], 0u);
}

TEST_F(AdcOnBoard, MoreUrgentSequencerConvertsFirstWhenBothAreTriggeredTogether) {
  board.set_analog_input(0, 1.0);
  GPIOPinTypeADC(kPortE, 0x08);
  ADCSequenceConfigure(kAdc0, 0, 0, 1);
  ADCSequenceConfigure(kAdc0, 2, 0, 0);
  ADCSequenceStepConfigure(kAdc0, 0, 0, 0x60);
  ADCSequenceStepConfigure(kAdc0, 2, 0, 0x60);
  ADCSequenceEnable(kAdc0, 0);
  ADCSequenceEnable(kAdc0, 2);
  hw::write32(kAdc0 + 0x28, 0x5);  // both in one processor trigger
  m.advance(sim::Adc::kConversionTime);
  EXPECT_EQ(reg(kRis) & 0x5, 0x4u);
  m.advance(sim::Adc::kConversionTime);
  EXPECT_EQ(reg(kRis) & 0x5, 0x5u);
}

TEST_F(AdcOnBoard, FullFifoKeepsItsResultsAndFlagsTheOverflow) {
  GPIOPinTypeADC(kPortE, 0x08);
  ADCSequenceConfigure(kAdc0, 3, 0, 0);
  ADCSequenceStepConfigure(kAdc0, 3, 0, 0x20);
  ADCSequenceEnable(kAdc0, 3);
  board.set_analog_input(0, 1.0);
  ADCProcessorTrigger(kAdc0, 3);
  m.advance(sim::from_us(2));
  EXPECT_EQ(reg(kFstat3) & kFifoFull, kFifoFull);
  EXPECT_EQ(reg(kOstat), 0u);
  board.set_analog_input(0, 2.0);
  ADCProcessorTrigger(kAdc0, 3);
  m.advance(sim::from_us(2));
  EXPECT_EQ(reg(kOstat), 0x8u);
  std::array<std::uint32_t, 8> results{};
  ASSERT_EQ(ADCSequenceDataGet(kAdc0, 3, results.data()), 1);
  EXPECT_EQ(results[0], 1241u);
  hw::write32(kOstat, 0x8);  // write one to clear
  EXPECT_EQ(reg(kOstat), 0u);
}

TEST_F(AdcOnBoard, TimerTriggeredSequenceConvertsAtTheTimersRateAndInterrupts) {
  board.set_analog_input(0, 2.0);
  GPIOPinTypeADC(kPortE, 0x08);
  ADCSequenceDisable(kAdc0, 0);
  ADCSequenceConfigure(kAdc0, 0, 5, 0);
  ADCSequenceStepConfigure(kAdc0, 0, 0, 0x60);
  ADCSequenceEnable(kAdc0, 0);
  ADCIntClear(kAdc0, 0);
  ADCIntEnable(kAdc0, 0);

  // Every rise of sequencer 0's interrupt line, on its way to the NVIC.
  std::vector<sim::Time> rises;
  auto wired = mcu.adc0().irq;
  mcu.adc0().irq = [&](unsigned seq, bool high) {
    if (seq == 0 && high) rises.push_back(m.now());
    wired(seq, high);
  };

  // Subtimer B periodic, 7500 system clocks a period, trigger output on.
  TimerConfigure(kTimer0, 0x04002200);
  TimerLoadSet(kTimer0, TIMER_B, 7499);
  TimerControlTrigger(kTimer0, TIMER_B, true);
  const sim::Time enabled = m.now();
  TimerEnable(kTimer0, TIMER_B);

  std::vector<std::uint32_t> results;
  const sim::Time period = sim::cycles_to_time(7500, m.cpu_hz());
  while (m.now() < enabled + 4 * period + sim::from_us(10)) {
    m.advance(sim::from_us(50));
    if (ADCIntStatus(kAdc0, 0, true) & 1) {
      EXPECT_TRUE(mcu.machine().exceptions().pending(kAdcVector));
      ADCIntClear(kAdc0, 0);
      std::array<std::uint32_t, 8> buffer{};
      const int count = ADCSequenceDataGet(kAdc0, 0, buffer.data());
      results.insert(results.end(), buffer.begin(), buffer.begin() + count);
    }
  }
  ASSERT_EQ(rises.size(), 4u);
  EXPECT_GE(rises[0] - enabled, period + sim::Adc::kConversionTime - sim::from_us(1));
  EXPECT_LE(rises[0] - enabled, period + sim::Adc::kConversionTime + sim::from_us(1));
  for (std::size_t i = 1; i < rises.size(); ++i) EXPECT_EQ(rises[i] - rises[i - 1], period) << "rise " << i;
  EXPECT_EQ(results, (std::vector<std::uint32_t>{2482, 2482, 2482, 2482}));
  EXPECT_EQ(reg(kFstat0) & kFifoEmpty, kFifoEmpty);
}

}  // namespace
