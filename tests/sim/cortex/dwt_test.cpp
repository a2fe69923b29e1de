// The cycle counter: it counts processor cycles only with both DEMCR's
// TRCENA and DWT_CTRL's CYCCNTENA, holds its count while off, takes a
// written count, counts each clock at its own rate across a change, and
// adds what the processor reports in flight.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "regs/dwt.h"
#include "sim/cortex/dwt.h"

namespace {

using sim::cycles_to_time;

class DwtAlone : public ::testing::Test {
 protected:
  DwtAlone()
      : dwt_(
            scheduler_, [this] { return hz_; }, [this](const std::string &t) { diagnostics_.push_back(t); }) {}
  void cycles(std::uint64_t n) { scheduler_.advance_by(cycles_to_time(n, hz_)); }
  std::uint32_t count() { return dwt_.read(DWT_O_CYCCNT, 4); }
  void on(bool trace, bool count) {
    dwt_.demcr().write(0, trace ? DEMCR_TRCENA : 0, 4);
    dwt_.write(DWT_O_CTRL, count ? DWT_CTRL_CYCCNTENA : 0, 4);
  }

  sim::Scheduler scheduler_;
  std::uint32_t hz_ = 16'000'000;
  std::vector<std::string> diagnostics_;
  sim::Dwt dwt_;
};

TEST_F(DwtAlone, CountsOnlyWithTraceAndCountEnabled) {
  struct Case {
    bool trace, count;
    std::uint32_t after_100;
  };
  for (const Case c : {Case{false, false, 0}, Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 100}}) {
    dwt_.reset();
    on(c.trace, c.count);
    cycles(100);
    EXPECT_EQ(count(), c.after_100) << c.trace << c.count;
  }
  EXPECT_EQ(dwt_.read(DWT_O_CTRL, 4) & DWT_CTRL_NUMCOMP_M, DWT_CTRL_NUMCOMP_4);
  EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(DwtAlone, HoldsWhileOffAndTakesAWrittenCount) {
  on(true, true);
  cycles(40);
  on(true, false);
  cycles(1000);
  EXPECT_EQ(count(), 40u);
  dwt_.write(DWT_O_CYCCNT, 0xFFFFFFF0u, 4);
  on(true, true);
  cycles(0x20);
  EXPECT_EQ(count(), 0x10u);  // it wraps
}

TEST_F(DwtAlone, CountsEachClockAtItsRateAndWhatIsInFlight) {
  on(true, true);
  cycles(10);
  hz_ = 120'000'000;
  dwt_.processor_clock_changed();  // told after the change: the 10 were at 16 MHz
  cycles(30);
  EXPECT_EQ(count(), 40u);
  std::int64_t flight = 7;
  dwt_.in_flight = [&] { return flight; };
  EXPECT_EQ(count(), 47u);
}

}  // namespace
