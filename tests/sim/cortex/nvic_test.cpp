// The NVIC's registers over the exception state, and the interrupt lines:
// accesses made on the bus alone, so no handler runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regs/memmap.h"
#include "regs/nvic.h"
#include "regs/scb.h"
#include "sim/machine/machine.h"

namespace {

// The tests reach the registers through the machine's bus and play the core's part themselves,
// calling acknowledge and exception_return where a handler would begin and end.
class NvicRegisters : public ::testing::Test {
 protected:
  NvicRegisters() : machine_(sim::MachineConfig{112}) {}
  void write(std::uint32_t offset, std::uint32_t value, unsigned size = 4) {
    machine_.bus().write(NVIC_BASE + offset, value, size);
  }
  std::uint32_t read(std::uint32_t offset, unsigned size = 4) { return machine_.bus().read(NVIC_BASE + offset, size); }
  sim::ExceptionEngine &exceptions() { return machine_.exceptions(); }

  sim::Machine machine_;
};

// The enable and pending registers behave alike, so one test serves both. The member pointer
// selects which state of the engine has to match the register.
struct BankCase {
  const char *name;
  std::uint32_t set, clear;  // offsets of the set and the clear bank
  bool (sim::ExceptionEngine::*state)(unsigned) const;
};

class NvicBank : public NvicRegisters, public ::testing::WithParamInterface<BankCase> {};

TEST_P(NvicBank, OnesSetOrClearZerosChangeNothingAndBothBanksRead) {
  const BankCase &c = GetParam();
  write(c.set, 0x5);
  // This adds to the 0x5 written before, making 0x7, because the zeros do not clear anything.
  // Clearing bit 0 then leaves 0x6, and the set and the clear bank both read that same value.
  write(c.set, 0x2);
  write(c.set + 4, 0x80000001);  // interrupts 32 and 63
  write(c.clear, 0x1);
  for (std::uint32_t bank : {c.set, c.clear}) {
    EXPECT_EQ(read(bank), 0x6u) << std::hex << bank;
    EXPECT_EQ(read(bank + 4), 0x80000001u) << std::hex << bank;
  }
  EXPECT_FALSE((exceptions().*c.state)(16));
  EXPECT_TRUE((exceptions().*c.state)(17));
  EXPECT_TRUE((exceptions().*c.state)(16 + 63));
  // Interrupts 96-127: the part has 112.
  write(c.set + 12, 0xFFFFFFFF);
  // Interrupts 96 to 111 exist, which are the low 16 bits of this word. The rest are dropped
  // without a diagnostic.
  EXPECT_EQ(read(c.set + 12), 0x0000FFFFu);
  EXPECT_TRUE(machine_.diagnostics().empty());
}

INSTANTIATE_TEST_SUITE_P(Banks, NvicBank,
                         ::testing::Values(BankCase{"Enable", NVIC_O_ISER, NVIC_O_ICER, &sim::ExceptionEngine::enabled},
                                           BankCase{"Pending", NVIC_O_ISPR, NVIC_O_ICPR,
                                                    &sim::ExceptionEngine::pending}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NvicRegisters, ActiveBankShowsTheActiveInterruptsAndIsReadOnly) {
  exceptions().set_enabled(16 + 37, true);
  exceptions().pend(16 + 37);
  ASSERT_EQ(exceptions().acknowledge(), 16u + 37);
  EXPECT_EQ(read(NVIC_O_IABR), 0u);
  // Interrupt 37 is bit 5 of the second word, as 37 = 32 + 5.
  EXPECT_EQ(read(NVIC_O_IABR + 4), 1u << 5);
  write(NVIC_O_IABR + 4, 0);
  EXPECT_EQ(machine_.diagnostics(), (std::vector<std::string>{"write to unmodelled core register 0xE000E304"}));
}

TEST_F(NvicRegisters, PriorityBytesAnswerAtAnyWidthAndKeepTheImplementedBits) {
  write(NVIC_O_IPR + 3, 0xFF, 1);        // interrupt 3
  // The low byte belongs to the lower interrupt, so 4 gets 0x60 and 5 gets 0x40.
  write(NVIC_O_IPR + 4, 0x4060, 2);      // interrupts 4 and 5
  // Each byte keeps its top three bits: 0x7F, 0x5F, 0x3F and 0x1F become 0x60, 0x40, 0x20 and 0x00
  // for interrupts 8 to 11, which reads back as 0x00204060.
  write(NVIC_O_IPR + 8, 0x1F3F5F7F, 4);  // 8 to 11
  EXPECT_EQ(exceptions().priority_of(16 + 3), 0xE0);
  EXPECT_EQ(exceptions().priority_of(16 + 5), 0x40);
  EXPECT_EQ(read(NVIC_O_IPR), 0xE0000000u);
  EXPECT_EQ(read(NVIC_O_IPR + 4), 0x00004060u);
  EXPECT_EQ(read(NVIC_O_IPR + 8), 0x00204060u);
  EXPECT_EQ(read(NVIC_O_IPR + 5, 1), 0x40u);
}

// Follows one line through the rules: a rise pends, acknowledge clears the pending bit even though
// the line is high, and the return looks at the line again and pends once more if it has not gone
// low.
TEST_F(NvicRegisters, LevelLinePendsWhileHighAndAgainAfterReturn) {
  sim::Nvic &nvic = machine_.nvic();
  const unsigned n = 16 + 19;
  exceptions().set_enabled(n, true);
  nvic.set_irq_line(19, true);
  EXPECT_TRUE(exceptions().pending(n));
  ASSERT_EQ(exceptions().acknowledge(), n);
  EXPECT_FALSE(exceptions().pending(n));
  exceptions().exception_return(n);  // the handler did not clear the source
  EXPECT_TRUE(exceptions().pending(n));
  ASSERT_EQ(exceptions().acknowledge(), n);
  nvic.set_irq_line(19, false);  // now it did
  exceptions().exception_return(n);
  EXPECT_FALSE(exceptions().pending(n));
  // Clearing the pending bit of a line still high pends it again.
  nvic.set_irq_line(19, true);
  write(NVIC_O_ICPR, 1u << 19);
  EXPECT_TRUE(exceptions().pending(n));
  nvic.set_irq_line(19, false);
  EXPECT_TRUE(exceptions().pending(n));  // a line going low does not clear it
  write(NVIC_O_ICPR, 1u << 19);
  EXPECT_FALSE(exceptions().pending(n));
  // Only a rise pends: a line held high does not pend it again before the return.
  nvic.set_irq_line(19, true);
  ASSERT_EQ(exceptions().acknowledge(), n);
  // The line is already high, so setting it again is no rise. The interrupt stays clear until the
  // return finds the line still high.
  nvic.set_irq_line(19, true);
  EXPECT_FALSE(exceptions().pending(n));
  exceptions().exception_return(n);
  EXPECT_TRUE(exceptions().pending(n));
}

TEST_F(NvicRegisters, SoftwareTriggerPendsTheInterruptItNames) {
  machine_.bus().write(NVIC_BASE + NVIC_O_STIR, 51, 4);
  EXPECT_TRUE(exceptions().pending(16 + 51));
  // 0x207 carries a bit above the number field, and the field itself holds 7.
  machine_.bus().write(NVIC_BASE + NVIC_O_STIR, 0x200 | 7, 4);  // only the number field counts
  EXPECT_TRUE(exceptions().pending(16 + 7));
  machine_.bus().write(NVIC_BASE + NVIC_O_STIR, 112, 4);  // beyond the part
  EXPECT_FALSE(exceptions().pending(16 + 112));
  EXPECT_EQ(read(NVIC_O_ISPR), 1u << 7);
  // Interrupt 51 is bit 19 of the second word, as 51 = 32 + 19.
  EXPECT_EQ(read(NVIC_O_ISPR + 4), 1u << 19);
  EXPECT_EQ(machine_.bus().read(NVIC_BASE + NVIC_O_STIR, 4), 0u);
  // Only the read is reported. The trigger for interrupt 112, one past the last, is dropped
  // silently.
  EXPECT_EQ(machine_.diagnostics(), (std::vector<std::string>{"read of unmodelled core register 0xE000EF00"}));
}

TEST(NvicType, IctrCountsTheInterruptsInWordsOfThirtyTwoLessOne) {
  // The count is rounded up to whole words: 112 interrupts need 4 words and read as 3, 139 need 5
  // and read as 4, and 32 fill one word and read as 0.
  for (auto [irqs, ictr] : {std::pair{112u, 3u}, std::pair{139u, 4u}, std::pair{32u, 0u}}) {
    sim::Machine m(sim::MachineConfig{irqs});
    EXPECT_EQ(m.bus().read(SCS_BASE + SCB_ICTR, 4), ictr) << irqs;
    m.bus().write(SCS_BASE + SCB_ICTR, 0, 4);
    EXPECT_EQ(m.diagnostics(), (std::vector<std::string>{"write to unmodelled core register 0xE000E004"}));
  }
}

}  // namespace
