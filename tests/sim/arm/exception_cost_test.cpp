// What an exception's entry and return cost on the instruction-level core:
// 12 and 10 cycles, on top of the instructions around them. SysTick, on
// the processor clock, is read before PendSV is pended, first thing in the
// handler and first thing after the return.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "regs/memmap.h"
#include "sim/core/time.h"
#include "tests/sim/arm/arm_image.h"

namespace {

using sim::test::ArmBoard;
using sim::test::flash_image;
using sim::test::kSram;

constexpr std::uint32_t kSysTick = 0xE000E010, kIcsr = 0xE000ED04;

// SysTick counts down from its largest value on the processor clock; then
// its value read (stored at SRAM), PendSV pended, and its value read again
// after the handler (at SRAM + 8); the handler reads it first thing (SRAM + 4).
std::vector<std::uint8_t> pended_and_timed() {
  return flash_image(
      {
          0x480A,  // ldr r0, =SysTick
          0x490B,  // ldr r1, =reload
          0x6041,  // str r1, [r0, #4]
          0x2105,  // movs r1, #5: on, processor clock, no interrupt
          0x6001,  // str r1, [r0]
          0x4B0A,  // ldr r3, =ICSR
          0xF04F,
          0x5280,  // mov.w r2, #PENDSVSET
          0x4E09,  // ldr r6, =SRAM
          0xE7FF,  // b measure
          0x6881,  // measure: ldr r1, [r0, #8]
          0x601A,  // str r2, [r3]
          0xE7FF,  // b next: PendSV is taken here
          0x6884,  // next: ldr r4, [r0, #8]
          0x6031,  // str r1, [r6]
          0x60B4,  // str r4, [r6, #8]
          0xBF30,
          0xE7FD,  // loop: wfi; b loop
          0x6885,  // handler (0x64): ldr r5, [r0, #8]
          0x6075,  // str r5, [r6, #4]
          0x4770,
          0xBF00,  // bx lr; nop
          kSysTick & 0xFFFF,
          kSysTick >> 16,
          0xFFFF,
          0x00FF,
          kIcsr & 0xFFFF,
          kIcsr >> 16,
          kSram & 0xFFFF,
          kSram >> 16,
      },
      {{EXC_PENDSV, 0x64}});
}

TEST(ArmCoreExceptionCost, EntryTakesTwelveCyclesAndReturnTen) {
  ArmBoard b(pended_and_timed(), "kx_exception_cost");
  ASSERT_TRUE(b.core.ok()) << b.core.problem();
  b.machine.run_until(sim::from_us(100));
  const std::uint32_t before = b.sram_word(0), in_handler = b.sram_word(1), after = b.sram_word(2);
  // Each read of SysTick pays the bus (3 cycles) before it samples.
  // To the handler's read: the store to ICSR (3), the block (ldr 2, str 1
  // pipelined after it, b 1; a branch to the next instruction refills
  // nothing), the entry (12), the read (3).
  EXPECT_EQ(before - in_handler, 3u + 4u + 12u + 3u);
  // To the read after the return: the handler's block (ldr 2, str 1, bx 1),
  // the return (10), the read (3).
  EXPECT_EQ(in_handler - after, 4u + 10u + 3u);
  EXPECT_TRUE(b.machine.diagnostics().empty()) << b.machine.diagnostics().front();
}

}  // namespace
