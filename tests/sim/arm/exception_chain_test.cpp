// What a tail-chain and a floating-point frame cost on the instruction-level
// core: a return that goes straight into the next handler takes 6 cycles in
// all; with lazy preservation (FPCCR's LSPEN, on at reset) the floating-point
// words cost 18 cycles only if the handler uses the unit, at its first
// floating-point instruction and again at the return. SysTick, on the
// processor clock, times each case: each read pays the bus (3 cycles)
// before it samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "regs/fpu.h"
#include "regs/memmap.h"
#include "regs/scb.h"
#include "sim/core/time.h"
#include "tests/sim/arm/arm_image.h"

namespace {

using sim::test::ArmBoard;
using sim::test::flash_image;
using sim::test::kSram;

constexpr std::uint32_t kSysTick = 0xE000E010, kIcsr = 0xE000ED04;

// MOVW and MOVT of rd: value, 4 halfwords.
void constant(std::vector<std::uint16_t> &code, unsigned rd, std::uint32_t value) {
  for (std::uint16_t top : {std::uint16_t{0xF240}, std::uint16_t{0xF2C0}}) {
    const std::uint32_t v = top == 0xF240 ? value & 0xFFFF : value >> 16;
    code.push_back(static_cast<std::uint16_t>(top | ((v >> 11) & 1) << 10 | v >> 12));
    code.push_back(static_cast<std::uint16_t>(((v >> 8) & 7) << 12 | rd << 8 | (v & 0xFF)));
  }
}

// Thread code: SysTick counting down from its largest value (r0), ICSR
// (r3), SRAM (r6); `before` (the thread's own code, FPCCR written, say);
// SysTick read into SRAM, then PendSV pended, taken at the branch after the
// store; then the thread reads SysTick into SRAM + 8 and sleeps. The
// handlers follow.
struct Image {
  std::vector<std::uint16_t> code;
  std::map<unsigned, std::uint32_t> handlers;
  std::uint32_t here() const { return 0x40 + 2 * static_cast<std::uint32_t>(code.size()); }
};

Image thread(const std::vector<std::uint16_t> &before) {
  Image image;
  auto &c = image.code;
  constant(c, 0, kSysTick);
  constant(c, 1, 0x00FFFFFF);
  c.insert(c.end(), {0x6041, 0x2105, 0x6001});  // str r1, [r0, #4]; movs r1, #5; str r1, [r0]
  constant(c, 3, kIcsr);
  constant(c, 6, kSram);
  c.insert(c.end(), before.begin(), before.end());
  c.insert(c.end(), {0xE7FF});                  // b measure: the read starts a block
  c.insert(c.end(), {0x6881, 0x6031});          // measure: ldr r1, [r0, #8]; str r1, [r6]: before the entry
  c.insert(c.end(), {0xF04F, 0x5280, 0x601A});  // mov.w r2, #PENDSVSET; str r2, [r3]
  c.insert(c.end(), {0xE7FF});                  // b next: PendSV is taken here
  c.insert(c.end(), {0x6884, 0x60B4});          // next: ldr r4, [r0, #8]; str r4, [r6, #8]: after the return
  c.insert(c.end(), {0xBF30, 0xE7FD});          // wfi; b wfi
  return image;
}

std::uint32_t word(const ArmBoard &b, unsigned i) { return b.sram_word(i); }

std::unique_ptr<ArmBoard> run(const Image &image, const char *name) {
  auto b = std::make_unique<ArmBoard>(flash_image(image.code, image.handlers), name);
  EXPECT_TRUE(b->core.ok()) << b->core.problem();
  b->machine.run_until(sim::from_us(100));
  EXPECT_TRUE(b->machine.diagnostics().empty()) << b->machine.diagnostics().front();
  return b;
}

TEST(ArmCoreExceptionChain, AReturnIntoAPendingExceptionTailChainsInSixCycles) {
  Image image = thread({});
  image.handlers[EXC_PENDSV] = image.here();
  // PendSV pends SysTick, of the same priority: it waits for the return.
  image.code.insert(image.code.end(), {0xF04F, 0x6280, 0x601A});  // mov.w r2, #PENDSTSET; str r2, [r3]
  image.code.insert(image.code.end(), {0x6881, 0x6071, 0x4770});  // ldr r1, [r0, #8]; str r1, [r6, #4]; bx lr
  image.handlers[EXC_SYSTICK] = image.here();
  image.code.insert(image.code.end(), {0x6884, 0x60F4, 0x4770});  // ldr r4, [r0, #8]; str r4, [r6, #12]; bx lr
  const auto b = run(image, "kx_tail_chain");
  // From PendSV's read to SysTick's: the rest of PendSV's block (mov.w 1,
  // str 2, ldr 1 and str 1 pipelined, bx 1), the chain (6), the read (3).
  EXPECT_EQ(word(*b, 1) - word(*b, 3), 6u + 6u + 3u);
  // And back in the thread after SysTick's return: its block's rest (ldr 2,
  // str 1, bx 1) and the return (10), the read (3).
  EXPECT_EQ(word(*b, 3) - word(*b, 2), 4u + 10u + 3u);
}

// The thread holds floating-point state (a VMOV to S0) when PendSV comes;
// the handler uses the unit or not; FPCCR as given.
struct FpCase {
  const char *name;
  std::uint32_t fpccr;
  bool handler_uses_fpu;
  std::uint32_t entry, back;  // the entry; the lazy save and the return
};

TEST(ArmCoreExceptionChain, TheFloatingPointFrameCostsWhatItsPreservationDoes) {
  const FpCase cases[] = {
      // Lazy: the entry 12 and the return 10, as for a basic frame.
      {"lazy_unused", FPU_FPCCR_ASPEN | FPU_FPCCR_LSPEN, false, 12, 10},
      // Lazy, used: 18 at the handler's VMOV, and the return reads them back.
      {"lazy_used", FPU_FPCCR_ASPEN | FPU_FPCCR_LSPEN, true, 12, 18 + 10 + 18},
      // Eager: 18 at the entry and at the return.
      {"eager", FPU_FPCCR_ASPEN, false, 12 + 18, 10 + 18},
  };
  for (const FpCase &fc : cases) {
    std::vector<std::uint16_t> before;
    constant(before, 4, FPU_BASE + FPU_O_FPCCR);
    constant(before, 5, fc.fpccr);
    before.insert(before.end(), {0x6025, 0xEE00, 0x1A10});  // str r5, [r4]; vmov s0, r1
    Image image = thread(before);
    image.handlers[EXC_PENDSV] = image.here();
    image.code.insert(image.code.end(), {0x6885, 0x6075});  // ldr r5, [r0, #8]; str r5, [r6, #4]
    if (fc.handler_uses_fpu) image.code.insert(image.code.end(), {0xEE00, 0x1A90});  // vmov s1, r1
    image.code.insert(image.code.end(), {0x4770, 0xBF00});                           // bx lr; nop
    const auto b = run(image, "kx_fp_frame_cost");
    // To the handler's read: the thread's block from its read (ldr 2, str 1
    // pipelined, mov.w 1, str 2, b 1), the store to ICSR (3), the entry, the
    // read (3).
    EXPECT_EQ(word(*b, 0) - word(*b, 1), 7u + 3u + fc.entry + 3u) << fc.name;
    // To the thread's read: the handler's block (ldr 2, str 1, the VMOV's 1,
    // bx 1), the lazy save and the return, the read (3).
    const std::uint32_t block = 4u + (fc.handler_uses_fpu ? 1u : 0u);
    EXPECT_EQ(word(*b, 1) - word(*b, 2), block + fc.back + 3u) << fc.name;
  }
}

}  // namespace
