// The system control space as the bus decodes it: every address that no
// core model answers reads as zero and is reported as an unmodelled core
// register, without a bus fault; outside the space, nothing answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regs/scb.h"
#include "sim/core/hex.h"
#include "sim/machine/machine.h"

namespace {

// Probes addresses in and just outside the system control space and compares the complete
// diagnostics list, so an extra or a missing report fails too. Each Hole gives an address and an
// access size; the parameterised test builds its own machine, then reads, writes and reads again
// there. The last test takes the words on either side of the space, where an access does raise a
// fault.
struct Hole {
  const char *name;
  std::uint32_t addr;
  unsigned size;
};

class UnmodelledCoreRegister : public ::testing::TestWithParam<Hole> {};

TEST_P(UnmodelledCoreRegister, ReadsZeroDropsWritesAndIsReportedWithItsAddress) {
  const Hole &h = GetParam();
  sim::Machine m(sim::MachineConfig{112});
  EXPECT_EQ(m.bus().read(h.addr, h.size), 0u);
  m.bus().write(h.addr, 0xFFFFFFFF, h.size);
  // Compared before the last read, so the list holds just one read and one write.
  EXPECT_EQ(m.diagnostics(), (std::vector<std::string>{"read of unmodelled core register " + sim::hex(h.addr),
                                                       "write to unmodelled core register " + sim::hex(h.addr)}));
  EXPECT_FALSE(m.exceptions().pending(EXC_HARDFAULT));  // no bus fault
  // Reading again shows that the all-ones write was not stored.
  EXPECT_EQ(m.bus().read(h.addr, h.size), 0u);
}

// Some cases start partway into a register: 0xE000ED05 is the second byte of ICSR at 0xE000ED04,
// and a byte access there counts as unmodelled although the whole word is answered.
INSTANTIATE_TEST_SUITE_P(Space, UnmodelledCoreRegister,
                         ::testing::Values(Hole{"SpaceStart", 0xE000E000, 4}, Hole{"AfterIctr", 0xE000E008, 4},
                                           Hole{"InsideIctr", 0xE000E006, 1}, Hole{"InsideSysTickCtrl", 0xE000E011, 1},
                                           Hole{"AfterSysTick", 0xE000E020, 4}, Hole{"BetweenNvicBanks", 0xE000E140, 4},
                                           Hole{"AfterNvicPriorities", 0xE000E5F0, 4}, Hole{"BeforeScb", 0xE000ECFC, 4},
                                           Hole{"InsideIcsr", 0xE000ED05, 1}, Hole{"ScbGap", 0xE000ED30, 4},
                                           Hole{"AfterCpacr", 0xE000ED8C, 4}, Hole{"BeforeStir", 0xE000EEFC, 4},
                                           Hole{"InsideStir", 0xE000EF02, 2}, Hole{"BeforeFpu", 0xE000EF04, 4},
                                           Hole{"FpuFirstWord", 0xE000EF30, 4}, Hole{"InsideFpccr", 0xE000EF35, 1},
                                           Hole{"AfterFpu", 0xE000EF40, 4}, Hole{"SpaceEnd", 0xE000EFFC, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SystemControlSpace, OutsideTheSpaceIsABusFault) {
  sim::Machine m(sim::MachineConfig{112});
  // The last word below 0xE000E000 and the first one past 0xE000EFFC.
  for (std::uint32_t addr : {0xE000DFFCu, 0xE000F000u}) m.bus().read(addr, 4);
  EXPECT_EQ(m.diagnostics(),
            (std::vector<std::string>{"bus fault on read of 0xE000DFFC: nothing answers at 0xE000DFFC",
                                      "bus fault on read of 0xE000F000: nothing answers at 0xE000F000"}));
  EXPECT_TRUE(m.exceptions().pending(EXC_HARDFAULT));
}

}  // namespace
