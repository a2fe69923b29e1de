// Floating-point context control: reset values and the bits a write keeps.
#include <gtest/gtest.h>

#include <string>

#include "regs/fpu.h"
#include "sim/machine/machine.h"

namespace {

struct FpuCase {
  const char *name;
  std::uint32_t offset;
  std::uint32_t reset;
  std::uint32_t kept;  // of a write of all ones
};

class FpuRegister : public ::testing::TestWithParam<FpuCase> {};

TEST_P(FpuRegister, ResetValueAndTheBitsAWriteKeeps) {
  const FpuCase &c = GetParam();
  sim::Machine m(sim::MachineConfig{112});
  EXPECT_EQ(m.bus().read(FPU_BASE + c.offset, 4), c.reset);
  m.bus().write(FPU_BASE + c.offset, 0xFFFFFFFF, 4);
  EXPECT_EQ(m.bus().read(FPU_BASE + c.offset, 4), c.kept);
  m.bus().write(FPU_BASE + c.offset, 0, 4);
  EXPECT_EQ(m.bus().read(FPU_BASE + c.offset, 4), 0u);
  EXPECT_TRUE(m.diagnostics().empty());
}

// Automatic and lazy stacking on at reset.
INSTANTIATE_TEST_SUITE_P(Registers, FpuRegister,
                         ::testing::Values(FpuCase{"Fpccr", FPU_O_FPCCR, 0xC0000000, 0xC0000001},
                                           FpuCase{"Fpcar", FPU_O_FPCAR, 0, 0xFFFFFFF8},
                                           FpuCase{"Fpdscr", FPU_O_FPDSCR, 0, 0x07C00000}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
