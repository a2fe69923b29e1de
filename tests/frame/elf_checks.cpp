// Checks on every target image the build made: the vector table and the
// memory layout, read from the ELF file.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/core/elf_image.h"
#include "tests/support/image_lists.h"

namespace {

using sim::ElfImage;

struct Expectation {
  unsigned entries;
  std::uint32_t stack_start;
  bool kernel;
  std::uint32_t heap;  // bytes of the kernel heap
};

// The vector table's length on each board, and the room each kernel
// configuration keeps for the statics after the kernel heap: the stack
// region starts right after them, 8-aligned.
const std::map<std::string, unsigned> kEntries = {{"kx5810-eval", 128}, {"kx4420-eval", 155}};
const std::map<std::string, std::uint32_t> kStaticsRoom = {
    {"main_board", 448}, {"main_board_timers", 576}, {"rgb_board_timers", 576}};
constexpr std::uint32_t kHeap = 20240;
constexpr std::uint32_t kSramBase = 0x20000000;
// The stack regions of the images for people.
static_assert(kSramBase + kHeap + 448 == 0x200050D0 && kSramBase + kHeap + 576 == 0x20005150);

// The handler an image's table holds at an entry, when the image has it:
// timer 0 subtimer A, ADC0 sequencer 0, GPIO port J (the buttons), and
// the first peripheral entry in the frame's test image.
const std::map<unsigned, std::string> kOwnHandlers = {
    {16, "xFrameHandler"}, {30, "xADCSeq0Handler"}, {35, "xTimerHandler"}, {67, "xButtonsHandler"}};

// What an image's ELF should show, from what the build says of it: its
// board, its kernel configuration and its kernel ("standard", "none", or a
// test build's changed setting, such as a smaller heap).
std::optional<Expectation> expectation_of(const std::string &image) {
  for (const auto &fields : kxtest::image_rows("images.txt")) {
    if (fields.size() < 4 || fields[0] != image) continue;
    const auto entries = kEntries.find(fields[1]);
    const auto room = kStaticsRoom.find(fields[2]);
    if (entries == kEntries.end() || room == kStaticsRoom.end()) return std::nullopt;
    const std::string &kernel = fields[3];
    Expectation e{entries->second, 0, kernel != "none", kHeap};
    const std::string kSmallHeap = "configTOTAL_HEAP_SIZE=";
    if (kernel.rfind(kSmallHeap, 0) == 0)
      e.heap = static_cast<std::uint32_t>(std::stoul(kernel.substr(kSmallHeap.size())));
    e.stack_start = (kSramBase + (e.kernel ? e.heap : 0) + room->second + 7) & ~7u;
    return e;
  }
  return std::nullopt;
}

// Entries that must hold zero. A length other than 128 takes the second list, so a part with a
// third table length needs its own branch here.
bool reserved(unsigned entries, unsigned e) {
  if ((e >= 7 && e <= 10) || e == 13) return true;
  if (entries == 128) return e == 84 || e == 85 || e == 90;
  static const std::set<unsigned> kx4420 = {57, 58, 68, 69, 80, 81, 82, 83, 123, 124, 130, 131};
  return kx4420.count(e) || (e >= 88 && e <= 107);
}

class ImageElf : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const auto expected = expectation_of(GetParam());
    ASSERT_TRUE(expected) << "images.txt gives no board and kernel configuration known here for " << GetParam();
    expect_ = *expected;
    elf_ = std::make_unique<ElfImage>(std::string(KX_TARGET_BUILD_DIR) + "/" + GetParam() + ".elf");
    ASSERT_TRUE(elf_->ok()) << "cannot read " << GetParam() << ".elf; run ./kx build first";
  }
  std::uint32_t addr_of(const std::string &name) {
    const auto s = elf_->find_symbol(name);
    EXPECT_TRUE(s.has_value()) << "symbol " << name << " missing";
    return s ? s->addr : 0;
  }
  std::uint32_t entry(unsigned e) { return elf_->word_at(4 * e).value_or(0xDEADBEEF); }

  Expectation expect_;
  std::unique_ptr<ElfImage> elf_;
};

TEST_P(ImageElf, TableSitsAtZeroWithThePartsLengthAndCodeRightAfter) {
  const auto table = elf_->find_symbol("g_pfnVectors");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->addr, 0u);
  EXPECT_EQ(table->size, 4 * expect_.entries);
  const auto *text = elf_->section(".text");
  ASSERT_NE(text, nullptr);
  // Code starts at 512 for 128 entries and at 620 for 155, with no gap after the table.
  EXPECT_EQ(text->addr, 4 * expect_.entries);
}

TEST_P(ImageElf, EveryEntryHoldsWhatItShould) {
  EXPECT_EQ(entry(0), addr_of("__STACK_TOP"));
  EXPECT_EQ(entry(1), addr_of("ResetISR") | 1);
  EXPECT_EQ(entry(2), addr_of("NmiSR") | 1);
  EXPECT_EQ(entry(3), addr_of("FaultISR") | 1);
  EXPECT_EQ(entry(11), addr_of("vPortSVCHandler") | 1);
  EXPECT_EQ(entry(14), addr_of("xPortPendSVHandler") | 1);
  EXPECT_EQ(entry(15), addr_of("xPortSysTickHandler") | 1);
  const std::uint32_t fallback = addr_of("IntDefaultHandler") | 1;
  for (unsigned e = 1; e < expect_.entries; ++e) {
    const std::uint32_t v = entry(e);
    if (reserved(expect_.entries, e)) {
      EXPECT_EQ(v, 0u) << "reserved entry " << e;
      continue;
    }
    EXPECT_EQ(v & 1, 1u) << "entry " << e << " is not a Thumb address";
    const auto own = kOwnHandlers.find(e);
    const auto handler = own == kOwnHandlers.end() ? std::nullopt : elf_->find_symbol(own->second);
    if (handler) {
      EXPECT_EQ(v, handler->addr | 1) << "entry " << e << " should be " << own->second;
    } else if (e >= 4 && e != 11 && e != 14 && e != 15) {
      EXPECT_EQ(v, fallback) << "entry " << e << " should be IntDefaultHandler";
    }
  }
}

TEST_P(ImageElf, SramHoldsStaticsThenTheStackThenInitialisedData) {
  const std::uint32_t base = addr_of("__STACK_BASE"), top = addr_of("__STACK_TOP");
  EXPECT_EQ(base, expect_.stack_start);
  EXPECT_EQ(top - base, 4096u);
  EXPECT_EQ(base % 8, 0u);
  EXPECT_EQ(addr_of("__bss_start__"), 0x20000000u);
  // Less than or equal, since the statics may end short of the room set aside for them.
  EXPECT_LE(addr_of("__bss_end__"), base) << "zero-initialised statics overlap the stack";
  EXPECT_EQ(addr_of("__data_start__"), top) << "initialised data must follow the stack";
  if (expect_.kernel) {
    const auto heap = elf_->find_symbol("ucHeap");
    ASSERT_TRUE(heap) << "the kernel heap is missing";
    EXPECT_EQ(heap->addr, 0x20000000u);
    EXPECT_EQ(heap->size, expect_.heap);
  }
}

INSTANTIATE_TEST_SUITE_P(Images, ImageElf, ::testing::ValuesIn(kxtest::target_images()),
                         [](const auto &info) { return info.param; });

}  // namespace
