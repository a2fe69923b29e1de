// The register-block framework on its own, with no machine: which row an
// offset reaches, what a plain read and write do by access kind, the reset,
// and what a block reports of the accesses it does not take.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/register_block.h"

namespace {

using sim::Access;

struct State {
  std::uint32_t rw = 0, flags = 0;
};

using R = sim::Register<State>;
constexpr R kMap[] = {
    {0x00, "RW", 0x12, Access::kReadWrite, 0x0000FFFF, &State::rw},
    {0x04, "SET", 0, Access::kWriteOneToSet, 0x0F, &State::flags},
    {0x08, "CLR", 0, Access::kWriteOneToClear, 0x0F, &State::flags},
    {0x0C, "ID", 0xCAFE, Access::kReadOnly, 0},  // a constant
    {0x10, "GO", 0x77, Access::kWriteOnly, 0xFF},
    {0x20, "BANK", 0, Access::kReadWrite, 0xFF, nullptr, 4},
    {0x40, "PRI", 0, Access::kReadWrite, 0xFF, nullptr, 2, true},  // bytes
};

struct Lookup {
  std::uint32_t offset;
  const char *row;  // nullptr: none
  unsigned index;
};

TEST(RegisterLookup, FindsWordsOfBanksAndAnyByteOfByteRegistersOnly) {
  const Lookup cases[] = {
      {0x00, "RW", 0},    {0x02, nullptr, 0}, {0x14, nullptr, 0}, {0x20, "BANK", 0}, {0x2C, "BANK", 3},
      {0x30, nullptr, 0}, {0x2D, nullptr, 0}, {0x41, "PRI", 0},   {0x47, "PRI", 1},  {0x48, nullptr, 0},
  };
  for (const Lookup &c : cases) {
    const auto r = sim::find_register(kMap, c.offset);
    SCOPED_TRACE(c.offset);
    if (!c.row) {
      EXPECT_FALSE(r);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->name, c.row);
    EXPECT_EQ(r.index, c.index);
  }
}

// The direct index of a constant map finds what the search finds, at every
// offset: words, bytes, banks, holes and the offsets past the last row.
TEST(RegisterLookup, TheIndexOfAConstantMapFindsWhatTheSearchFinds) {
  for (std::uint32_t offset = 0; offset < 0x60; ++offset) {
    SCOPED_TRACE(offset);
    const auto searched = sim::find_register(kMap, offset);
    const auto indexed = sim::find_register<kMap>(offset);
    EXPECT_EQ(indexed.row, searched.row);
    EXPECT_EQ(indexed.index, searched.index);
  }
  EXPECT_FALSE(sim::find_register<kMap>(0xFFFFFFFC));  // below a window's start
}

TEST(PlainAccess, EachKindReadsAndTakesAWriteAsItsKindDoes) {
  State s;
  sim::reset_registers(kMap, s);
  EXPECT_EQ(s.rw, 0x12u);
  const R &rw = kMap[0], &set = kMap[1], &clr = kMap[2], &id = kMap[3], &go = kMap[4];

  sim::plain_write(rw, s, 0xABCD5678);  // only the bits that exist
  EXPECT_EQ(s.rw, 0x5678u);
  sim::plain_write(set, s, 0xF5);  // ones set, within the mask
  EXPECT_EQ(s.flags, 0x5u);
  sim::plain_write(set, s, 0x2);
  EXPECT_EQ(s.flags, 0x7u);
  sim::plain_write(clr, s, 0xF1);  // ones clear the shared state
  EXPECT_EQ(s.flags, 0x6u);
  EXPECT_EQ(sim::plain_read(set, s), 0x6u);
  EXPECT_EQ(sim::plain_read(id, s), 0xCAFEu);  // kept nowhere: its constant
  EXPECT_EQ(sim::plain_read(go, s), 0u);       // write only
}

// A block that words its refusals its own way, as the core's registers do.
class QuietBlock : public sim::RegisterBlock {
 public:
  explicit QuietBlock(sim::Report report) : RegisterBlock(std::move(report), "", 0xE0000000) {}

 private:
  void unmodelled_read(std::uint32_t addr) const override { report("hole " + std::to_string(addr)); }
  void unmodelled_write(std::uint32_t addr, std::uint32_t) const override { report("hole " + std::to_string(addr)); }
  void read_only_write(const char *reg, std::uint32_t, std::uint32_t) const override {
    report(std::string("fixed ") + reg);
  }
};

TEST(RegisterBlock, ReportsRefusalsInItsWordingAndGivesNoRowForThem) {
  std::vector<std::string> said;
  const sim::Report report = [&](const std::string &text) { said.push_back(text); };
  const sim::RegisterBlock named(report, "widget", 0x40001000);
  const QuietBlock own(report);

  EXPECT_FALSE(named.read_register(kMap, 0x14));
  EXPECT_FALSE(named.write_register(kMap, 0x0C, 1));
  EXPECT_TRUE(named.write_register(kMap, 0x10, 1));  // write only: taken
  EXPECT_EQ(named.word(0x03, 1, sim::RegisterBlock::kRead), 0x00u);
  EXPECT_EQ(named.word(0x44, 1, sim::RegisterBlock::kWrite, true), 0x44u);  // allowed narrow: no report
  named.report_at("odd", 0x24);
  EXPECT_FALSE(own.read_register(kMap, 0x14));
  EXPECT_FALSE(own.write_register(kMap, 0x0C, 1));
  own.report("as is");

  EXPECT_EQ(said, (std::vector<std::string>{
                      "widget: read of unmodelled register 0x40001014",
                      "widget: write of 0x00000001 to read-only ID (0x4000100C)",
                      "widget: 1-byte read of 0x40001003 taken as a word read",
                      "widget: odd at 0x024",
                      "hole " + std::to_string(0xE0000014u),
                      "fixed ID",
                      "as is",
                  }));
}

TEST(RegisterBlock, AWindowMapIsFoundFromItsStartAndReportedAtTheBlockAddress) {
  std::vector<std::string> said;
  const sim::RegisterBlock block([&](const std::string &text) { said.push_back(text); }, "adc", 0x40038000);
  const auto r = block.read_register(kMap, 0x60C, 0x600);
  ASSERT_TRUE(r);
  EXPECT_STREQ(r->name, "ID");
  EXPECT_FALSE(block.read_register(kMap, 0x614, 0x600));
  const auto indexed = block.write_register<kMap>(0x624, 1, 0x600);
  ASSERT_TRUE(indexed);
  EXPECT_STREQ(indexed->name, "BANK");
  EXPECT_EQ(indexed.index, 1u);
  EXPECT_FALSE(block.write_register<kMap>(0x60C, 1, 0x600));
  EXPECT_EQ(said, (std::vector<std::string>{"adc: read of unmodelled register 0x40038614",
                                            "adc: write of 0x00000001 to read-only ID (0x4003860C)"}));
}

TEST(RegisterBlock, WithoutAReportFunctionRefusalsAreDropped) {
  const sim::RegisterBlock block(nullptr, "widget", 0);
  EXPECT_FALSE(block.read_register(kMap, 0x14));
  EXPECT_FALSE(block.write_register(kMap, 0x0C, 1));
}

}  // namespace
