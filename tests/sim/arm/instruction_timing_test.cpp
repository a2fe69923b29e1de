// The cycle counts of short instruction sequences on the instruction-level
// core, against the rules of sim/arm/instruction_timing.h. Each sequence
// runs from reset after `mov r0, sp` (1 cycle: r0 points into SRAM), then
// a branch to the next instruction (1 cycle: it refills nothing), which is
// a branch to itself: the core reports the stop as that block starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/arm/instruction_timing.h"
#include "sim/core/time.h"
#include "tests/sim/arm/arm_image.h"

namespace {

using sim::test::ArmBoard;
using sim::test::flash_image;

struct Case {
  const char *name;
  std::vector<std::uint16_t> code;  // from 0x42
  std::uint32_t cycles;
};

class StopTime : public sim::Listener {
 public:
  void stopped(sim::Time t, std::string_view) override {
    if (!seen) at = t, seen = true;
  }
  sim::Time at = 0;
  bool seen = false;
};

std::uint32_t run_cycles(const std::vector<std::uint16_t> &sequence, const char *name) {
  std::vector<std::uint16_t> code = {0x4668};  // mov r0, sp
  code.insert(code.end(), sequence.begin(), sequence.end());
  code.push_back(0xE7FF);  // b next
  code.push_back(0xE7FE);  // next: b .
  ArmBoard b(flash_image(code, {}), std::string("kx_timing_") + name);
  EXPECT_TRUE(b.core.ok()) << b.core.problem();
  StopTime stop;
  b.machine.add_listener(stop);
  b.machine.run_until(sim::from_us(100));
  b.machine.remove_listener(stop);
  EXPECT_TRUE(stop.seen) << name;
  EXPECT_TRUE(b.machine.diagnostics().empty()) << name << ": " << b.machine.diagnostics().front();
  return static_cast<std::uint32_t>(stop.at / b.machine.cycle_time()) - 1 - 1;
}

const Case kCases[] = {
    {"nops", {0xBF00, 0xBF00, 0xBF00}, 3},
    {"load", {0x6801}, 2},                                         // ldr r1, [r0]
    {"loads_pipelined", {0x6801, 0x6842, 0x6883}, 2 + 1 + 1},      // ldr r1, [r0]; ldr r2, [r0, #4]; ldr r3, [r0, #8]
    {"load_then_dependent_load", {0x6801, 0x680A}, 2 + 2},         // ldr r1, [r0]; ldr r2, [r1]
    {"load_then_store", {0x6801, 0x6041}, 2 + 1},                  // ldr r1, [r0]; str r1, [r0, #4]: data, not address
    {"stores_pipelined", {0x6001, 0x6042}, 2 + 1},                 // str r1, [r0]; str r2, [r0, #4]
    {"register_offset_store_then_load", {0x50C1, 0x6802}, 2 + 2},  // str r1, [r0, r3]; ldr r2, [r0]
    {"loads_apart", {0x6801, 0xBF00, 0x6842}, 2 + 1 + 2},          // a nop between: no pipelining
    {"wide_loads_pipelined", {0xF8D0, 0x1000, 0xF8D0, 0x2004}, 2 + 1},  // ldr.w r1, [r0]; ldr.w r2, [r0, #4]
    {"ldrd", {0xE9D0, 0x1200}, 3},                                      // ldrd r1, r2, [r0]
    {"stm_7", {0xC0FE}, 1 + 7},                                         // stmia r0!, {r1-r7}
    {"push_w_8", {0xE92D, 0x01FE}, 1 + 8},                              // push.w {r1-r8}
    {"push_pop", {0xB510, 0xBC10}, 3 + 2},                              // push {r4, lr}; pop {r4}
    {"ldm_w_4", {0xE890, 0x001E}, 1 + 4},                               // ldmia.w r0, {r1-r4}
    {"muls", {0x4351}, 1},                                              // muls r1, r2
    {"mla", {0xFB02, 0x4103}, 2},                                       // mla r1, r2, r3, r4
    {"mls", {0xFB02, 0x4113}, 2},                                       // mls r1, r2, r3, r4
    {"umull", {0xFBA3, 0x1204}, 1},                                     // umull r1, r2, r3, r4
    {"smlal", {0xFBC3, 0x1204}, 1},                                     // smlal r1, r2, r3, r4
    // movs r2, #100; movs r3, #7; udiv r1, r2, r3: 5 quotient bits, 2 steps.
    {"udiv_small", {0x2264, 0x2307, 0xFBB2, 0xF1F3}, 1 + 1 + 2 + 2},
    // mvn r2, #0; movs r3, #1; udiv: 32 quotient bits, 10 steps.
    {"udiv_full", {0xF06F, 0x0200, 0x2301, 0xFBB2, 0xF1F3}, 1 + 1 + 12},
    // movs r2, #5; movs r3, #0; udiv: a zero divisor ends at once.
    {"udiv_by_zero", {0x2205, 0x2300, 0xFBB2, 0xF1F3}, 1 + 1 + 2},
    // mvn r2, #99 (-100); movs r3, #7; sdiv: by the magnitudes, as udiv_small.
    {"sdiv_negative", {0xF06F, 0x0263, 0x2307, 0xFB92, 0xF1F3}, 1 + 1 + 4},
    // The quotient's register written again in the block (movs r1, #0):
    // the divide's operands are read as it runs instead.
    {"udiv_then_overwritten", {0x2264, 0x2307, 0xFBB2, 0xF1F3, 0x2100}, 1 + 1 + 4 + 1},
    // Two divides in one block: 100 / 7 = 14, then 14 / 7 = 2 (2 bits, 1 step).
    {"udiv_twice", {0x2264, 0x2307, 0xFBB2, 0xF1F3, 0xFBB1, 0xF4F3}, 1 + 1 + 4 + 3},
    // movs r2, #3; movs r3, #7; udiv: a zero quotient.
    {"udiv_zero_quotient", {0x2203, 0x2307, 0xFBB2, 0xF1F3}, 1 + 1 + 2},
    {"branch_taken", {0xE000, 0xBF00, 0xBF00}, 2 + 1},           // b over a nop; nop
    {"branch_not_taken", {0x4280, 0xD100, 0xBF00}, 1 + 1 + 1},   // cmp r0, r0; bne (not taken); nop
    {"cbz_taken", {0x2100, 0xB101, 0xBF00, 0xBF00}, 1 + 2 + 1},  // movs r1, #0; cbz r1 over a nop; nop
    // At 0x42: b 0x46, where a 32-bit instruction starts at 2 mod 4: the
    // refill takes one cycle more. mov.w r1, #0.
    {"branch_to_unaligned_wide", {0xE000, 0xBF00, 0xF04F, 0x0100}, 2 + 1 + 1},
    // bl 0x48; b 0x4C; 0x48: bx lr; nop. A register branch refills in 2.
    {"call_and_return", {0xF000, 0xF801, 0xE001, 0x4770, 0xBF00}, 2 + 2 + 3},
    {"it_folded", {0x2B00, 0xBF08, 0x2101}, 1 + 0 + 1},         // cmp r3, #0; it eq; moveq r1, #1
    {"dmb_dsb", {0xF3BF, 0x8F5F, 0xF3BF, 0x8F4F}, 1 + 1},       // dmb; dsb
    {"isb", {0xF3BF, 0x8F6F}, 2},                               // isb
    {"vadd_vmul", {0xEE30, 0x0A20, 0xEE20, 0x0A20}, 1 + 1},     // vadd.f32 s0, s0, s1; vmul.f32 s0, s0, s1
    {"vmla", {0xEE00, 0x0A20}, 3},                              // vmla.f32 s0, s0, s1
    {"vfma", {0xEEA0, 0x0A20}, 3},                              // vfma.f32 s0, s0, s1
    {"vdiv", {0xEE80, 0x0A20}, 14},                             // vdiv.f32 s0, s0, s1
    {"vsqrt", {0xEEB1, 0x0AE0}, 14},                            // vsqrt.f32 s0, s1
    {"vabs_vneg", {0xEEB0, 0x0AC0, 0xEEB1, 0x0A40}, 1 + 1},     // vabs.f32 s0, s0; vneg.f32 s0, s0
    {"vldr_vstr", {0xED90, 0x0A00, 0xED80, 0x0A01}, 2 + 2},     // vldr s0, [r0]; vstr s0, [r0, #4]
    {"vpush_vpop_4", {0xED2D, 0x0A04, 0xECBD, 0x0A04}, 5 + 5},  // vpush {s0-s3}; vpop {s0-s3}
    {"vpush_d8_d15", {0xED2D, 0x8B10}, 1 + 16},                 // vpush {d8-d15}: 16 words
    {"vmov_core", {0xEE10, 0x1A10, 0xEC42, 0x1B10}, 1 + 2},     // vmov r1, s0; vmov d0, r1, r2
};

TEST(ArmInstructionTiming, SequencesTakeThePublishedCycles) {
  for (const Case &c : kCases) EXPECT_EQ(run_cycles(c.code, c.name), c.cycles) << c.name;
}

// The divider's early termination between its bounds.
TEST(ArmInstructionTiming, DivideStepsFollowTheQuotientsLength) {
  struct Divide {
    std::uint32_t n, d;
    bool is_signed;
    std::uint32_t steps;
  };
  const Divide cases[] = {
      {0, 7, false, 0},           {6, 7, false, 0},          {7, 7, false, 1}, {100, 7, false, 2},
      {0xFFFFFFFF, 1, false, 10}, {0x80000000, 1, true, 10}, {5, 0, false, 0}, {0xFFFFFF9C, 7, true, 2},
      {100, 0xFFFFFFF9, true, 2}, {0x7FFFFFFF, 2, true, 10},
  };
  for (const Divide &c : cases) EXPECT_EQ(sim::divide_steps(c.n, c.d, c.is_signed), c.steps) << c.n << " / " << c.d;
}

}  // namespace
