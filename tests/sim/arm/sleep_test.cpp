// WFI and WFE on the instruction-level core: the processor sleeps until an
// exception is pending, even one PRIMASK masks, and time passes to that
// event without the core executing anything meanwhile; WFE goes on at once
// when the event register is set (an SEV, an exception's entry or return,
// an interrupt pended while SEVONPEND is set). Each case runs a small
// hand-assembled image.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "regs/memmap.h"
#include "regs/scb.h"
#include "sim/core/bus.h"
#include "sim/core/scheduler.h"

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

// SysTick at 1 ms and a main loop of the instruction under test: `op` in
// a loop; the handler adds one to the word at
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

// With PRIMASK set, SysTick on, then `op`; once awake, a read of SysTick's
// current value (on the bus: when it woke), the handler's count so far
// stored at SRAM + 4, and PRIMASK cleared. The same handler.
std::vector<std::uint8_t> masked_sleep(std::uint16_t op) {
  return flash_image(
      {
          0xB672,  // cpsid i
          0x4809,
          0x4909,  // ldr r0, =SysTick; ldr r1, =reload
          0x6041,
          0x2107,  // str r1, [r0, #4]; movs r1, #7
          0x6001,  // str r1, [r0]
          op,      // asleep until SysTick is pending
          0x6881,  // ldr r1, [r0, #8]
          0x4A07,
          0x6813,  // ldr r2, =SRAM; ldr r3, [r2]
          0x6053,  // str r3, [r2, #4]
          0xB662,  // cpsie i: the handler runs
          0xE7FF,  // b loop
          0xBF30,
          0xE7FD,  // loop: wfi; b loop
          0x4804,
          0x6801,  // handler (0x5E): ldr r0, =SRAM; ldr r1, [r0]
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
      {{15, 0x5E}});
}

// PendSV pended; its handler's WFE (the entry's event) then 1 stored at
// SRAM; after the return, main's WFE (the return's event) then 1 stored at
// SRAM + 4; then WFE in a loop.
std::vector<std::uint8_t> events_of_an_exception() {
  return flash_image(
      {
          0x4807,  // ldr r0, =ICSR
          0xF04F,
          0x5180,  // mov.w r1, #PENDSVSET
          0x6001,
          0xE7FF,  // str r1, [r0]; b next: PendSV is taken
          kWfe,    // next: wfe
          0x4805,
          0x2101,  // ldr r0, =SRAM; movs r1, #1
          0x6041,  // str r1, [r0, #4]
          kWfe,
          0xE7FD,  // loop: wfe; b loop
          kWfe,    // handler (0x56): wfe
          0x4802,
          0x2101,  // ldr r0, =SRAM; movs r1, #1
          0x6001,
          0x4770,  // str r1, [r0]; bx lr
          0xE000ED04 & 0xFFFF,
          0xE000ED04 >> 16,
          kSram & 0xFFFF,
          kSram >> 16,
      },
      {{EXC_PENDSV, 0x56}});
}

// SCR written, then WFE; once awake, a read of SCR (on the bus: when it
// woke) and 1 stored at SRAM; then WFE in a loop.
std::vector<std::uint8_t> wfe_with_scr(std::uint32_t scr) {
  return flash_image(
      {
          0x4804,
          0x4906,  // ldr r0, =SCR; ldr r1, =scr
          0x6001,
          kWfe,    // str r1, [r0]; wfe
          0x6801,  // ldr r1, [r0]
          0x4803,
          0x2101,  // ldr r0, =SRAM; movs r1, #1
          0x6001,  // str r1, [r0]
          kWfe,
          0xE7FD,  // loop: wfe; b loop
          (SCB_BASE + SCB_O_SCR) & 0xFFFF,
          (SCB_BASE + SCB_O_SCR) >> 16,
          kSram & 0xFFFF,
          kSram >> 16,
          static_cast<std::uint16_t>(scr),
          0,
      },
      {});
}

// The reads the core made on the bus: its writes aside.
std::vector<sim::Transaction> reads(const std::vector<sim::Transaction> &accesses) {
  std::vector<sim::Transaction> r;
  for (const sim::Transaction &a : accesses)
    if (!a.write) r.push_back(a);
  return r;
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

TEST(ArmCoreSleep, WithPrimaskSetAPendingInterruptWakesTheCoreWithoutBeingTaken) {
  for (std::uint16_t op : {kWfi, kWfe}) {
    SCOPED_TRACE(op == kWfi ? "WFI" : "WFE");
    ArmBoard b(masked_sleep(op), "kx_sleep_masked");
    ASSERT_TRUE(b.core.ok()) << b.core.problem();
    std::vector<sim::Transaction> accesses;
    b.machine.bus().recorder = &accesses;
    b.machine.run_until(from_us(1500));
    const auto woke = reads(accesses);
    ASSERT_EQ(woke.size(), 1u) << "woken once, by the first tick";
    EXPECT_EQ(woke[0].addr, kSysTick + 8);
    EXPECT_GE(woke[0].t, from_ms(1));
    EXPECT_LT(woke[0].t, from_ms(1) + from_us(1));
    EXPECT_EQ(b.sram_word(1), 0u) << "the handler ran with PRIMASK set";
    EXPECT_EQ(b.sram_word(0), 1u) << "the handler did not run once PRIMASK was cleared";
    EXPECT_TRUE(b.machine.diagnostics().empty()) << b.machine.diagnostics().front();
  }
}

TEST(ArmCoreSleep, AnExceptionsEntryAndItsReturnEachLetTheNextWfeGoOn) {
  ArmBoard b(events_of_an_exception(), "kx_sleep_exception_events");
  ASSERT_TRUE(b.core.ok()) << b.core.problem();
  b.machine.run_until(from_us(100));
  EXPECT_EQ(b.sram_word(0), 1u) << "the handler's WFE slept after the entry";
  EXPECT_EQ(b.sram_word(1), 1u) << "main's WFE slept after the return";
  EXPECT_TRUE(b.machine.diagnostics().empty()) << b.machine.diagnostics().front();
}

// An interrupt that is disabled, pended at 1 ms (as a peripheral's line
// would): with SEVONPEND, WFE wakes then; without, it sleeps on.
TEST(ArmCoreSleep, WithSevonpendAnInterruptBecomingPendingWakesWfe) {
  for (bool sevonpend : {true, false}) {
    SCOPED_TRACE(sevonpend ? "SEVONPEND set" : "SEVONPEND clear");
    ArmBoard b(wfe_with_scr(sevonpend ? SCB_SCR_SEVONPEND : 0), "kx_sleep_sevonpend");
    ASSERT_TRUE(b.core.ok()) << b.core.problem();
    std::vector<sim::Transaction> accesses;
    b.machine.bus().recorder = &accesses;
    sim::Event pend([&] { b.machine.exceptions().pend(sim::ExceptionEngine::kIrq0); });
    b.machine.scheduler().arm(pend, from_ms(1));
    b.machine.run_until(from_ms(2));
    const auto woke = reads(accesses);
    if (sevonpend) {
      ASSERT_EQ(woke.size(), 1u);
      EXPECT_GE(woke[0].t, from_ms(1));
      EXPECT_LT(woke[0].t, from_ms(1) + from_us(1));
      EXPECT_EQ(b.sram_word(0), 1u);
    } else {
      EXPECT_TRUE(woke.empty());
      EXPECT_EQ(b.sram_word(0), 0u);
    }
    EXPECT_TRUE(b.machine.diagnostics().empty()) << b.machine.diagnostics().front();
  }
}

}  // namespace
