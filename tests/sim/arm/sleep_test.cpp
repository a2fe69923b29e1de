// WFI and WFE on the instruction-level core: the processor sleeps until an
// exception is pending, and time passes to that event without the core
// executing anything meanwhile; WFE goes on at once after an SEV. Each
// case runs a small hand-assembled image: SysTick at 1 ms, a handler that
// counts its runs in SRAM, and a main loop of the instruction under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/core/time.h"
#include "tests/sim/arm/arm_image.h"

namespace {

using sim::from_ms;
using sim::from_us;
using sim::test::ArmBoard;
using sim::test::flash_image;
using sim::test::kSram;

constexpr std::uint16_t kWfi = 0xBF30, kWfe = 0xBF20, kNop = 0xBF00, kSev = 0xBF40;
constexpr std::uint32_t kSysTick = 0xE000E010, kReload = 15999;  // 1 ms at 16 MHz

// SysTick on, then `op` in a loop; the handler adds one to the word at
// SRAM's start.
std::vector<std::uint8_t> sleep_loop(std::uint16_t op) {
  return flash_image(
      {
          0x4805,
          0x4906,  // ldr r0, =SysTick; ldr r1, =reload
          0x6041,
          0x2107,  // str r1, [r0, #4]; movs r1, #7
          0x6001,  // str r1, [r0]: on, interrupting, processor clock
          op,
          0xE7FD,  // loop: op; b loop
          0x4804,
          0x6801,  // handler: ldr r0, =SRAM; ldr r1, [r0]
          0x3101,
          0x6001,  // adds r1, #1; str r1, [r0]
          0x4770,  // bx lr
          kSysTick & 0xFFFF,
          kSysTick >> 16,
          kReload,
          0,
          kSram & 0xFFFF,
          kSram >> 16,
      },
      {{15, 0x4E}});
}

// SysTick on, SEV and WFE, then 1 stored at SRAM + 4, then WFE in a loop;
// the same handler.
std::vector<std::uint8_t> event_then_sleep() {
  return flash_image(
      {
          0x4808,
          0x4909,  // ldr r0, =SysTick; ldr r1, =reload
          0x6041,
          0x2107,  // str r1, [r0, #4]; movs r1, #7
          0x6001,  // str r1, [r0]
          kSev,
          kWfe,  // the event signalled: WFE goes on
          0x4807,
          0x2201,  // ldr r0, =SRAM; movs r2, #1
          0x6042,  // str r2, [r0, #4]
          kWfe,
          0xE7FD,  // loop: wfe; b loop
          0x4804,
          0x6801,  // handler: ldr r0, =SRAM; ldr r1, [r0]
          0x3101,
          0x6001,  // adds r1, #1; str r1, [r0]
          0x4770,
          kNop,  // bx lr
          kSysTick & 0xFFFF,
          kSysTick >> 16,
          kReload,
          0,
          kSram & 0xFFFF,
          kSram >> 16,
      },
      {{15, 0x58}});
}

TEST(ArmCoreSleep, WfiAndWfeSleepToEachTickWhereABusyLoopSeesTheSameTicks) {
  for (std::uint16_t op : {kWfi, kWfe}) {
    SCOPED_TRACE(op == kWfi ? "WFI" : "WFE");
    ArmBoard b(sleep_loop(op), op == kWfi ? "kx_sleep_wfi" : "kx_sleep_wfe");
    ArmBoard busy(sleep_loop(kNop), "kx_sleep_busy");
    ASSERT_TRUE(b.core.ok()) << b.core.problem();
    ASSERT_TRUE(busy.core.ok()) << busy.core.problem();
    std::uint64_t cycles = 0;
    for (sim::Time t : {from_us(500), from_us(1500), from_ms(5) + from_us(500), from_ms(10) + from_us(500)}) {
      const std::uint32_t ticks = b.sram_word(0);
      b.machine.run_until(t);
      busy.machine.run_until(t);
      EXPECT_EQ(b.sram_word(0), busy.sram_word(0)) << "ticks handled by " << sim::to_ns(t) << " ns";
      EXPECT_EQ(b.machine.now(), t);
      // Asleep, the core executes only the handler and the loop around the
      // sleep: a few dozen cycles a tick, not the 16000 of a tick's time.
      EXPECT_LT(b.core.cycles() - cycles, 100u * (b.sram_word(0) - ticks + 1));
      cycles = b.core.cycles();
    }
    EXPECT_EQ(b.sram_word(0), 10u);
    EXPECT_TRUE(b.machine.diagnostics().empty()) << b.machine.diagnostics().front();
  }
}

TEST(ArmCoreSleep, WfeAfterSevGoesOnAndTheNextWfeSleeps) {
  ArmBoard b(event_then_sleep(), "kx_sleep_sev");
  ASSERT_TRUE(b.core.ok()) << b.core.problem();
  b.machine.run_until(from_us(500));
  EXPECT_EQ(b.sram_word(1), 1u) << "the WFE after SEV slept";
  EXPECT_EQ(b.sram_word(0), 0u);
  b.machine.run_until(from_ms(3) + from_us(500));
  EXPECT_EQ(b.sram_word(0), 3u);
  EXPECT_TRUE(b.machine.diagnostics().empty()) << b.machine.diagnostics().front();
}

}  // namespace
