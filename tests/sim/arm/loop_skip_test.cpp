// The skip of a loop that changes nothing: time jumps to the next event,
// but an exception an event pends is taken where the loop running pass by
// pass (--step-polls) takes it, to the cycle, wherever in the pass the
// event falls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "regs/memmap.h"
#include "sim/core/bus.h"
#include "sim/core/scheduler.h"
#include "sim/core/time.h"
#include "tests/sim/arm/arm_image.h"

namespace {

using sim::Time;
using sim::test::ArmBoard;
using sim::test::flash_image;

constexpr std::uint32_t kSysTickValue = 0xE000E018;
constexpr Time kCycle = sim::cycles_to_time(1, 16'000'000);

// An idle loop of two blocks that reads no device, and a PendSV handler
// that reads SysTick's current value: the bus records when it ran.
std::vector<std::uint8_t> idle_loop() {
  return flash_image(
      {
          0xBF00,
          0xE000,  // loop: nop; b next
          0xBF00,  // (not run)
          0xBF00,
          0xE7FA,  // next: nop; b loop
          0x4801,
          0x6801,  // handler: ldr r0, =SysTick value; ldr r1, [r0]
          0x4770,  // bx lr
          kSysTickValue & 0xFFFF,
          kSysTickValue >> 16,
      },
      {{EXC_PENDSV, 0x4A}});
}

// When the handler of a PendSV pended at pend_at first read the bus.
Time handler_time(Time pend_at, bool pass_by_pass) {
  ArmBoard b(idle_loop(), "kx_loop_skip");
  EXPECT_TRUE(b.core.ok()) << b.core.problem();
  b.core.set_step_polls(pass_by_pass);
  std::vector<sim::Transaction> accesses;
  b.machine.bus().recorder = &accesses;
  sim::Event pend([&] { b.machine.exceptions().pend(EXC_PENDSV); });
  b.machine.scheduler().arm(pend, pend_at);
  b.machine.run_until(pend_at + sim::from_ms(1));
  EXPECT_EQ(accesses.size(), 1u);
  return accesses.empty() ? 0 : accesses[0].t;
}

TEST(ArmCoreLoopSkip, AnExceptionPendedAnywhereInAPassIsTakenWhereThePassByPassRunTakesIt) {
  // Every cycle of the first passes (the loop is watched, found to change
  // nothing and skipped at its third head), and of passes long after.
  std::vector<Time> pends;
  for (Time t = 10 * kCycle; t < 40 * kCycle; t += kCycle) pends.push_back(t);
  for (Time t = 16000 * kCycle; t < 16030 * kCycle; t += kCycle) pends.push_back(t);
  for (Time pend_at : pends) {
    SCOPED_TRACE("PendSV pended at cycle " + std::to_string(pend_at / kCycle));
    EXPECT_EQ(handler_time(pend_at, false), handler_time(pend_at, true));
  }
}

}  // namespace
