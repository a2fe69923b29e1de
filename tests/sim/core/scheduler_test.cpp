// The event queue and the bus's decode, bit-band and recording.
#include <gtest/gtest.h>

#include <vector>

#include "sim/core/bus.h"
#include "sim/core/scheduler.h"

namespace {

// Events 1 and 3 share time 300, so their order in the log can come only from arming order: a is
// armed before c. Each callback reads s.now() while it fires, which shows that the clock stands at
// the event's own time during the call and not at the target of advance_to.
TEST(Scheduler, FiresInTimeOrderWithTiesInArmingOrderAtTheirOwnTime) {
  sim::Scheduler s;
  std::vector<std::pair<int, sim::Time>> fired;
  sim::Event a([&] { fired.push_back({1, s.now()}); });
  sim::Event b([&] { fired.push_back({2, s.now()}); });
  sim::Event c([&] { fired.push_back({3, s.now()}); });
  s.arm(a, 300);
  s.arm(b, 100);
  s.arm(c, 300);
  // Only b, at 100, is due by 250. The clock still ends on the requested 250, not on the time of
  // the last event fired.
  s.advance_to(250);
  EXPECT_EQ(s.now(), 250u);
  s.advance_to(1000);
  EXPECT_EQ(fired, (std::vector<std::pair<int, sim::Time>>{{2, 100}, {1, 300}, {3, 300}}));
}

TEST(Scheduler, RearmingMovesAnEventAndDisarmingDropsIt) {
  sim::Scheduler s;
  int count = 0;
  sim::Event e([&] { ++count; });
  s.arm(e, 100);
  // The second arm replaces the first time instead of queueing the event twice. An entry left
  // behind at 100 would show up as a count of 1 when the clock reaches 400.
  s.arm(e, 500);
  s.advance_to(400);
  EXPECT_EQ(count, 0);
  s.disarm(e);
  s.advance_to(1000);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(s.next(), sim::kNever);
}

// Offset and size are ignored, so an access anywhere in the mapped range reaches the same value.
// That lets a test map one word over a whole 0x1000-byte block.
class Word : public sim::Device {
 public:
  std::uint32_t value = 0;
  std::uint32_t read(std::uint32_t, unsigned) override { return value; }
  void write(std::uint32_t, std::uint32_t v, unsigned) override { value = v; }
};

class Gate : public sim::ClockGate {
 public:
  bool on = false;
  bool clocked(unsigned) const override { return on; }
  std::string gate_name(unsigned) const override { return "gate 0x0808"; }
  // The flag is cleared before may_close() tells the bus to ask again. Opening needs no such call,
  // so the tests just set the flag.
  void close() {
    on = false;
    may_close();
  }
};

TEST(Bus, BitBandAliasReadsAndWritesOneBitOfItsWord) {
  sim::Bus bus;
  Word w;
  bus.map(0x400FE608, 4, w, "clock gating");
  w.value = 0x10;
  // A bit's alias address is the alias base, plus the byte offset times 32, plus the bit number
  // times 4. For offset 0xFE608 and bit 3 that is 0x42000000 + 0x1FCC100 + 0xC = 0x43FCC10C.
  // Writing 1 there turns 0x10 into 0x18 and leaves bit 4 alone.
  bus.write(0x42000000 + (0xFE608 << 5) + (3 << 2), 1, 4);
  EXPECT_EQ(w.value, 0x18u);
  EXPECT_EQ(bus.read(0x42000000 + (0xFE608 << 5) + (4 << 2), 4), 1u);
  bus.write(0x42000000 + (0xFE608 << 5) + (4 << 2), 0, 4);
  EXPECT_EQ(w.value, 0x08u);
}

TEST(Bus, GatedBlockAndEmptyAddressFaultWithTheReason) {
  sim::Bus bus;
  Word w;
  Gate gate;
  std::vector<sim::BusFault> faults;
  bus.on_fault = [&](const sim::BusFault &f) { faults.push_back(f); };
  bus.map(0x4003D000, 0x1000, w, "GPIO port J", &gate, 0x0808);
  bus.write(0x4003D400, 3, 4);
  bus.read(0x40100000, 4);
  // Opening the gate takes effect on the next access without a notice, so a refusal must not be
  // remembered. The fault count staying at 2 shows that this write went through.
  gate.on = true;
  bus.write(0x4003D400, 3, 4);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].reason, "GPIO port J accessed while its clock is gated (gate 0x0808)");
  EXPECT_EQ(faults[1].reason, "nothing answers at 0x40100000");
  EXPECT_EQ(w.value, 3u);
}

TEST(Bus, GateSeenOpenIsAskedAgainOnceItMayHaveClosed) {
  sim::Bus bus;
  Word w;
  Gate gate;
  unsigned faults = 0;
  bus.on_fault = [&](const sim::BusFault &) { ++faults; };
  bus.map(0x4003D000, 0x1000, w, "GPIO port J", &gate, 0x0808);
  gate.on = true;
  bus.write(0x4003D000, 1, 4);
  gate.close();
  // If the bus still relied on the open answer from the first write, this one would reach the
  // device and leave 2 in it. The value must stay 1, and the read after it must fault as well.
  bus.write(0x4003D000, 2, 4);
  bus.read(0x4003D000, 4);
  EXPECT_EQ(faults, 2u);
  EXPECT_EQ(w.value, 1u);
}

// Records the offsets it is asked for.
class Offsets : public sim::Device {
 public:
  std::vector<std::uint32_t> seen;
  std::uint32_t read(std::uint32_t offset, unsigned) override {
    seen.push_back(offset);
    return 0xFA11;
  }
  void write(std::uint32_t offset, std::uint32_t, unsigned) override { seen.push_back(offset); }
};

TEST(Bus, FallbackAnswersOnlyWhereNoRegionDoesAtItsOwnOffsets) {
  for (std::uint32_t base : {0xE000E000u, 0x40030000u}) {  // outside and inside the indexed peripheral space
    sim::Bus bus;
    Word w;
    Offsets fallback;
    std::vector<sim::BusFault> faults;
    bus.on_fault = [&](const sim::BusFault &f) { faults.push_back(f); };
    bus.map_fallback(base, 0x1000, fallback, "space");
    bus.map(base + 0x100, 0x10, w, "block");  // mapped after the fallback, still in front of it
    w.value = 7;
    EXPECT_EQ(bus.read(base + 0x104, 4), 7u);
    // The block covers 0x100 to 0x10F, so 0x0F8 falls to the fallback, which receives the offset
    // from its own base.
    EXPECT_EQ(bus.read(base + 0x0F8, 4), 0xFA11u);
    bus.write(base + 0xFFC, 1, 4);
    // This is the first address past the fallback's 0x1000 bytes. It must fault and add nothing to
    // the offsets seen.
    bus.read(base + 0x1000, 4);
    EXPECT_EQ(fallback.seen, (std::vector<std::uint32_t>{0x0F8, 0xFFC})) << std::hex << base;
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].addr, base + 0x1000);
  }
}

// The loop runs twice so that the second pass meets whatever region the bus may remember from the
// first. 0xE000E020 is the first address after a's 0x10 bytes, so a remembered hit on a must not
// be stretched to cover it.
TEST(Bus, LaterRegionsAndTheFallbackAnswerAfterARepeatedHit) {
  sim::Bus bus;
  Word a, b;
  Offsets fallback;
  bus.map(0xE000E010, 0x10, a, "a");
  bus.map(0x01000000, 0x100, b, "b");
  bus.map_fallback(0xE000E000, 0x1000, fallback, "space");
  a.value = 1;
  b.value = 2;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(bus.read(0xE000E010, 4), 1u);
    EXPECT_EQ(bus.read(0x01000004, 4), 2u);
    EXPECT_EQ(bus.read(0xE000E020, 4), 0xFA11u);
  }
}

TEST(Bus, RecorderKeepsEveryProcessorAccessInOrder) {
  sim::Bus bus;
  Word w;
  bus.map(0x40000000, 4, w, "word");
  std::vector<sim::Transaction> log;
  bus.recorder = &log;
  sim::Time t = 7;
  // The clock reads t by reference, so each record carries the value t has at the time of the
  // access.
  bus.clock = [&] { return t; };
  bus.write(0x40000000, 5, 4);
  t = 9;
  bus.read(0x40000000, 4);
  ASSERT_EQ(log.size(), 2u);
  // The fields are time, address, value, size and whether it was a write. For the read, the value
  // is the one the device returned, here the 5 written before.
  EXPECT_EQ(log[0], (sim::Transaction{7, 0x40000000, 5, 4, true}));
  EXPECT_EQ(log[1], (sim::Transaction{9, 0x40000000, 5, 4, false}));
}

}  // namespace
