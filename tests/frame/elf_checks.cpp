// Checks on every target image the build made: the vector table and the
// memory layout, read from the ELF file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/core/elf_image.h"
#include "tests/support/image_lists.h"

namespace {

using sim::ElfImage;

// Each target image named by the parameter list is matched against a row of expected values and
// then read from its ELF file without being run. The fixture looks up the row and opens the file
// before each test, and the tests compare symbols, section addresses and vector words with that
// row. Stack, statics and heap are tied together: a change to one kernel setting moves the
// expected stack start, so the row and the linked layout have to change together.
struct Expectation {
  unsigned entries;
  std::uint32_t stack_start;
  std::map<unsigned, std::string> own;  // entry -> handler
  bool kernel = true;
  std::uint32_t heap = 20240;  // bytes of the kernel heap
};

// Both equal 0x20000000 plus the default heap of 20240 bytes plus the statics' room: 20240 + 448 =
// 20688 = 0x50D0, and 20240 + 576 = 20816 = 0x5150. A new heap size or statics' room moves them.
constexpr std::uint32_t kGroup1Stack = 0x200050D0, kTimerServiceStack = 0x20005150;
// Without the kernel there is no heap: the stack follows the statics' room
// (448 bytes in the main board's configuration, 576 in those with timers).
constexpr std::uint32_t kNoKernelStack = 0x20000000 + 448, kNoKernelTimersStack = 0x20000000 + 576;
// A kernel heap of 128 bytes in a configuration with timers.
constexpr std::uint32_t kTinyHeapStack = 0x20000000 + 128 + 576;

// Rows are positional, so a row that changes the heap must also spell out the kernel flag before
// it, as blinkrepeat_tinyheap does. The heap size is not read where that flag is false.
const std::map<std::string, Expectation> &expectations() {
  static const std::map<std::string, Expectation> table = {
      {"frame", {128, kNoKernelStack, {{16, "xFrameHandler"}}, false}},
      {"stackspill", {128, kGroup1Stack, {}}},
      {"voltscan", {128, kGroup1Stack, {}}},
      {"pacedsample", {128, kGroup1Stack, {{30, "xADCSeq0Handler"}}}},
      {"guardedprint", {128, kGroup1Stack, {}}},
      {"mailbag", {128, kGroup1Stack, {}}},
      {"presspost", {128, kGroup1Stack, {{67, "xButtonsHandler"}}}},
      {"pressflag", {128, kGroup1Stack, {{67, "xButtonsHandler"}}}},
      {"pressnudge", {128, kGroup1Stack, {{67, "xButtonsHandler"}}}},
      {"tickstrobe", {128, kGroup1Stack, {{35, "xTimerHandler"}}}},
      {"twinduty", {128, kGroup1Stack, {}}},
      {"singlefire", {128, kGroup1Stack, {{35, "xTimerHandler"}}}},
      {"blinkrepeat", {128, kTimerServiceStack, {}}},
      {"delaycall", {128, kTimerServiceStack, {}}},
      {"lampstagger", {128, kTimerServiceStack, {}}},
      {"huecycle", {155, kTimerServiceStack, {}}},
      // Test firmware: examples with one kernel setting changed, the boards'
      // models at work, the runner's mishaps.
      {"blinkrepeat_tinyheap", {128, kTinyHeapStack, {}, true, 128}},
      {"lampstagger_queue3", {128, kTimerServiceStack, {}}},
      {"huecycle_queue2", {155, kTimerServiceStack, {}}},
      {"rgbmix", {155, kNoKernelTimersStack, {}, false}},
      {"ainscan", {128, kNoKernelStack, {}, false}},
      {"mishap", {128, kGroup1Stack, {}}},
  };
  return table;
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
  // A fatal failure here keeps the test body from running, so the tests can use the row and the
  // file unchecked. An image added to the build fails until it has a row.
  void SetUp() override {
    const auto it = expectations().find(GetParam());
    ASSERT_NE(it, expectations().end()) << "no expectations for image " << GetParam();
    expect_ = it->second;
    elf_ = std::make_unique<ElfImage>(std::string(KX_TARGET_BUILD_DIR) + "/" + GetParam() + ".elf");
    ASSERT_TRUE(elf_->ok()) << "cannot read " << GetParam() << ".elf; run ./kx build first";
  }
  // A missing symbol is recorded as a failure and yields 0, so the remaining comparisons still
  // run.
  std::uint32_t addr_of(const std::string &name) {
    const auto s = elf_->find_symbol(name);
    EXPECT_TRUE(s.has_value()) << "symbol " << name << " missing";
    return s ? s->addr : 0;
  }
  // Entry 67, for example, is the word at address 268. An unreadable word becomes a nonzero
  // filler, so it cannot pass for a reserved entry's zero.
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
  // These three are expected in images without the kernel too.
  EXPECT_EQ(entry(11), addr_of("vPortSVCHandler") | 1);
  EXPECT_EQ(entry(14), addr_of("xPortPendSVHandler") | 1);
  EXPECT_EQ(entry(15), addr_of("xPortSysTickHandler") | 1);
  const std::uint32_t fallback = addr_of("IntDefaultHandler") | 1;
  // Entry 0 is left out because it holds the initial stack pointer, not a handler address with bit
  // 0 set.
  for (unsigned e = 1; e < expect_.entries; ++e) {
    const std::uint32_t v = entry(e);
    if (reserved(expect_.entries, e)) {
      EXPECT_EQ(v, 0u) << "reserved entry " << e;
      continue;
    }
    EXPECT_EQ(v & 1, 1u) << "entry " << e << " is not a Thumb address";
    if (const auto own = expect_.own.find(e); own != expect_.own.end()) {
      EXPECT_EQ(v, addr_of(own->second) | 1) << "entry " << e << " should be " << own->second;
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
