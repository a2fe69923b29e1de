// The floating-point part of an exception frame: an interrupt taken while
// thread code holds floating-point state, whose handler loads other values
// into S0-S15 and another rounding mode and flags into FPSCR, returns to
// the thread's values, with lazy state preservation on and off.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "regs/fpu.h"
#include "regs/memmap.h"
#include "sim/core/time.h"
#include "tests/sim/arm/arm_image.h"

namespace {

using sim::test::ArmBoard;
using sim::test::flash_image;

// Round towards zero, inexact flag; and flush-to-zero, default NaN, round
// towards plus infinity.
constexpr std::uint32_t kThreadFpscr = 0x00C00010, kHandlerFpscr = 0x03400000;
constexpr std::uint32_t kThreadValue = 0x3F800000, kHandlerValue = 0xC1200000;  // plus one step per register

// FPCCR written, S0-S15 loaded from a table and FPSCR set, PendSV pended;
// after the handler, S0-S15 and FPSCR stored at SRAM's start. The handler
// loads the other table and FPSCR value, and stores that at word 17.
std::vector<std::uint8_t> fp_interrupted(std::uint32_t fpccr) {
  std::vector<std::uint16_t> code = {
      0x4810,          // ldr r0, =FPCCR
      0x4912,          // ldr r1, =fpccr
      0x6001,          // str r1, [r0]
      0xA014,          // adr r0, thread_values
      0xEC90, 0x0A10,  // vldmia r0, {s0-s15}
      0x4910,          // ldr r1, =thread FPSCR
      0xEEE1, 0x1A10,  // vmsr fpscr, r1
      0x480D,          // ldr r0, =ICSR
      0xF04F, 0x5180,  // mov.w r1, #PENDSVSET
      0x6001,          // str r1, [r0]: PendSV is taken at the branch
      0xE7FF,          // b next
      0xF04F, 0x5000,  // next: mov.w r0, #SRAM
      0xECA0, 0x0A10,  // vstmia r0!, {s0-s15}
      0xEEF1, 0x1A10,  // vmrs r1, fpscr
      0x6001,          // str r1, [r0]
      0xBF30, 0xE7FD,  // loop: wfi; b loop
      0xA01A,          // handler (0x6E): adr r0, handler_values
      0xEC90, 0x0A10,  // vldmia r0, {s0-s15}
      0x4907,          // ldr r1, =handler FPSCR
      0xEEE1, 0x1A10,  // vmsr fpscr, r1
      0xF04F, 0x5000,  // mov.w r0, #SRAM
      0x6441,          // str r1, [r0, #68]: the handler ran
      0x4770, 0xBF00,  // bx lr; nop
  };
  auto word = [&](std::uint32_t v) { code.push_back(v & 0xFFFF), code.push_back(v >> 16); };
  for (std::uint32_t v : {FPU_BASE + FPU_O_FPCCR, SCB_BASE + SCB_O_ICSR, fpccr, kThreadFpscr, kHandlerFpscr}) word(v);
  for (std::uint32_t i = 0; i < 16; ++i) word(kThreadValue + i);
  for (std::uint32_t i = 0; i < 16; ++i) word(kHandlerValue + i);
  return flash_image(code, {{EXC_PENDSV, 0x6E}});
}

TEST(ArmCoreFpFrame, AnInterruptThatUsesTheFpuLeavesTheThreadsS0ToS15AndFpscr) {
  const struct {
    const char *name;
    std::uint32_t fpccr;
  } cases[] = {
      {"lazy preservation on", FPU_FPCCR_ASPEN | FPU_FPCCR_LSPEN},
      {"lazy preservation off", FPU_FPCCR_ASPEN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ArmBoard b(fp_interrupted(c.fpccr), "kx_fp_frame");
    ASSERT_TRUE(b.core.ok()) << b.core.problem();
    b.machine.run_until(sim::from_us(100));
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(b.sram_word(i), kThreadValue + i) << "S" << i;
    EXPECT_EQ(b.sram_word(16), kThreadFpscr) << "FPSCR";
    EXPECT_EQ(b.sram_word(17), kHandlerFpscr) << "the handler ran with its own FPSCR";
    EXPECT_TRUE(b.machine.diagnostics().empty()) << b.machine.diagnostics().front();
  }
}

}  // namespace
