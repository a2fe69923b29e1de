// The SCB's registers: ICSR over the exception state, the system handler
// priorities and states, the registers kept as written. Accesses are made
// on the bus alone, so no handler runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regs/scb.h"
#include "sim/machine/machine.h"

namespace {

// Drives the SCB of a simulated machine through byte, halfword and word accesses and checks what
// its registers give back. The fixture's write and read add SCB_BASE to an offset, while
// exceptions() and pend go past the bus, to set up state that the registers should reflect or to
// confirm what a write did. acknowledge() makes the most urgent pending exception active. gtest
// builds a new fixture, and so a new machine, for each test, which lets reset values be checked
// first.
class ScbRegisters : public ::testing::Test {
 protected:
  ScbRegisters() : machine_(sim::MachineConfig{112}) {}
  void write(std::uint32_t offset, std::uint32_t value, unsigned size = 4) {
    machine_.bus().write(SCB_BASE + offset, value, size);
  }
  std::uint32_t read(std::uint32_t offset, unsigned size = 4) { return machine_.bus().read(SCB_BASE + offset, size); }
  sim::ExceptionEngine &exceptions() { return machine_.exceptions(); }
  // Numbers from 16 up are external interrupts, which must be enabled before they can be taken;
  // the system exceptions pended here skip that step.
  void pend(unsigned n, std::uint8_t priority) {
    exceptions().set_priority_byte(n, priority);
    if (n >= 16) exceptions().set_enabled(n, true);
    exceptions().pend(n);
  }

  sim::Machine machine_;
};

TEST_F(ScbRegisters, IcsrShowsTheActiveAndThePendingExceptions) {
  EXPECT_EQ(read(SCB_O_ICSR), SCB_ICSR_RETTOBASE);  // thread mode, nothing pending
  pend(16 + 4, 0x80);
  ASSERT_EQ(exceptions().acknowledge(), 20u);
  EXPECT_EQ(read(SCB_O_ICSR), SCB_ICSR_RETTOBASE | 20u);
  pend(16 + 9, 0x40);
  ASSERT_EQ(exceptions().acknowledge(), 25u);
  EXPECT_EQ(read(SCB_O_ICSR), 25u);  // nested: no return to base
  // Interrupt 18 at 0xA0 is more urgent than PendSV at 0xE0, so VECTPENDING names 18 and PendSV
  // shows only in its own PENDSVSET bit.
  pend(16 + 2, 0xA0);                // masked by the active ones, still shown
  pend(EXC_PENDSV, 0xE0);
  EXPECT_EQ(read(SCB_O_ICSR), 25u | (18u << SCB_ICSR_VECTPENDING_S) | SCB_ICSR_ISRPENDING | SCB_ICSR_PENDSVSET);
  exceptions().set_enabled(18, false);  // a disabled interrupt is neither the pending vector nor an ISR pending
  EXPECT_EQ(read(SCB_O_ICSR), 25u | (14u << SCB_ICSR_VECTPENDING_S) | SCB_ICSR_PENDSVSET);
}

TEST_F(ScbRegisters, IcsrSetsAndClearsPendSVSysTickAndNmi) {
  write(SCB_O_ICSR, SCB_ICSR_PENDSVSET | SCB_ICSR_PENDSTSET);
  EXPECT_TRUE(exceptions().pending(EXC_PENDSV));
  EXPECT_TRUE(exceptions().pending(EXC_SYSTICK));
  EXPECT_EQ(read(SCB_O_ICSR) & (SCB_ICSR_PENDSVSET | SCB_ICSR_PENDSTSET), SCB_ICSR_PENDSVSET | SCB_ICSR_PENDSTSET);
  // PendSV stays pending: a 0 in its set bit changes nothing, so one exception can be cleared
  // without touching the other.
  write(SCB_O_ICSR, SCB_ICSR_PENDSTCLR);
  EXPECT_TRUE(exceptions().pending(EXC_PENDSV));
  EXPECT_FALSE(exceptions().pending(EXC_SYSTICK));
  write(SCB_O_ICSR, SCB_ICSR_PENDSVSET | SCB_ICSR_PENDSVCLR);  // both: clear wins
  EXPECT_FALSE(exceptions().pending(EXC_PENDSV));
  write(SCB_O_ICSR, SCB_ICSR_NMIPENDSET);
  EXPECT_TRUE(exceptions().pending(EXC_NMI));
  EXPECT_EQ(read(SCB_O_ICSR) & SCB_ICSR_NMIPENDSET, SCB_ICSR_NMIPENDSET);
}

TEST_F(ScbRegisters, HandlerPrioritiesOnlyForConfigurableExceptions) {
  // Each configurable priority byte keeps its top three bits, so 0xFF reads back as 0xE0; the
  // bytes of reserved exceptions stay 0.
  write(SCB_O_SHPR1, 0xFFFFFFFF);     // 4-7: 7 is reserved
  write(SCB_O_SHPR2, 0xFFFFFFFF);     // 8-11: only SVCall
  write(SCB_O_SHPR3 + 2, 0xA0C0, 2);  // PendSV and SysTick
  write(SCB_O_SHPR3, 0x20, 1);        // debug monitor
  EXPECT_EQ(read(SCB_O_SHPR1), 0x00E0E0E0u);
  EXPECT_EQ(read(SCB_O_SHPR2), 0xE0000000u);
  EXPECT_EQ(read(SCB_O_SHPR3), 0xA0C00020u);
  EXPECT_EQ(read(SCB_O_SHPR3 + 3, 1), 0xA0u);
  EXPECT_EQ(exceptions().priority_of(EXC_SYSTICK), 0xA0);
  EXPECT_EQ(exceptions().priority_of(EXC_PENDSV), 0xC0);
  EXPECT_TRUE(machine_.diagnostics().empty());
}

TEST_F(ScbRegisters, ShcsrKeepsTheFaultEnablesAndShowsTheActiveHandlers) {
  write(SCB_O_SHCSR, 0xFFFFFFFF);
  EXPECT_EQ(read(SCB_O_SHCSR), SCB_SHCSR_MEMFAULTENA | SCB_SHCSR_BUSFAULTENA | SCB_SHCSR_USGFAULTENA);
  write(SCB_O_SHCSR, SCB_SHCSR_BUSFAULTENA);
  // PendSV goes first: SVCall at 0x40 can preempt it at 0xE0 but not the other way round, and the
  // readback needs both active at once.
  pend(EXC_PENDSV, 0xE0);
  ASSERT_EQ(exceptions().acknowledge(), unsigned{EXC_PENDSV});
  pend(EXC_SVCALL, 0x40);
  ASSERT_EQ(exceptions().acknowledge(), unsigned{EXC_SVCALL});
  EXPECT_EQ(read(SCB_O_SHCSR), SCB_SHCSR_BUSFAULTENA | SCB_SHCSR_PENDSVACT | SCB_SHCSR_SVCALLACT);
}

TEST_F(ScbRegisters, AircrTakesAWriteOnlyWithItsKey) {
  EXPECT_EQ(read(SCB_O_AIRCR), SCB_AIRCR_VECTKEYSTAT);
  write(SCB_O_AIRCR, 0x00000500);
  EXPECT_EQ(read(SCB_O_AIRCR), SCB_AIRCR_VECTKEYSTAT);
  // With the key, 0x504 leaves 0x500: the priority grouping in bits 8 to 10 is kept and bit 2 is
  // dropped.
  write(SCB_O_AIRCR, SCB_AIRCR_VECTKEY | 0x00000504);  // a reset request is not modelled
  EXPECT_EQ(read(SCB_O_AIRCR), SCB_AIRCR_VECTKEYSTAT | 0x00000500);
}

TEST_F(ScbRegisters, CpuidNamesTheCoreAndIsReadOnly) {
  EXPECT_EQ(read(SCB_O_CPUID), 0x410FC241u);  // Cortex-M4 r0p1
  write(SCB_O_CPUID, 0);
  EXPECT_EQ(read(SCB_O_CPUID), 0x410FC241u);
  EXPECT_EQ(machine_.diagnostics(), (std::vector<std::string>{"write to unmodelled core register 0xE000ED00"}));
}

struct KeptCase {
  const char *name;
  std::uint32_t offset;
  std::uint32_t reset;
  std::uint32_t kept;  // of a write of all ones
};

class ScbKept : public ScbRegisters, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(ScbKept, ResetValueAndTheBitsAWriteKeeps) {
  const KeptCase &c = GetParam();
  EXPECT_EQ(read(c.offset), c.reset);
  write(c.offset, 0xFFFFFFFF);
  EXPECT_EQ(read(c.offset), c.kept);
  write(c.offset, 0);
  // Ccr goes 0x200, 0x31B, 0, so a write of zero clears even the bit set at reset. Where kept
  // equals reset, the register is expected to stay at that value.
  EXPECT_EQ(read(c.offset), c.kept == c.reset ? c.reset : 0u);
  EXPECT_TRUE(machine_.diagnostics().empty());
}

// On a Cortex-M, Cfsr and Hfsr clear the bits written as 1, so with no fault recorded all ones
// leaves them at 0. Vtor drops its low seven bits, which keeps the table on a 128-byte boundary.
INSTANTIATE_TEST_SUITE_P(Registers, ScbKept,
                         ::testing::Values(KeptCase{"Vtor", SCB_O_VTOR, 0, 0xFFFFFF80},
                                           KeptCase{"Scr", SCB_O_SCR, 0, 0x16},
                                           KeptCase{"Ccr", SCB_O_CCR, 0x200, 0x31B}, KeptCase{"Cfsr", SCB_O_CFSR, 0, 0},
                                           KeptCase{"Hfsr", SCB_O_HFSR, 0, 0},
                                           KeptCase{"Cpacr", SCB_O_CPACR, 0, 0x00F00000}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
