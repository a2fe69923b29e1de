// Busy-waits on a register: the polls the machine jumps over leave the wait
// as polling one by one does. Each case runs both ways on a fresh machine
// and compares what firmware and board could tell: the polls left, the time
// of the return, every poll on the bus with its time, the interrupts taken
// and when. The model also counts the reads it really served, to show that
// the jumps happened.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "seam/hw.h"
#include "sim/machine/host_core.h"
#include "sim/machine/machine.h"
#include "tests/support/bus_trace.h"

namespace {

using sim::Time;

constexpr std::uint32_t kFlagAddr = 0x40001000;
constexpr std::uint32_t kFlag = 1u << 3;
constexpr unsigned kIrq = 5;

// A status register: its flag is set by a write or an event, or rises by
// itself at a time the model foresees; or each read consumes one of a
// number of "not yet" answers, a register whose read has an effect.
class FlagRegister : public sim::Device {
 public:
  explicit FlagRegister(sim::Machine &m) : m_(m) {}
  std::uint32_t read(std::uint32_t, unsigned) override {
    ++reads;
    if (consuming && consumed_reads > 0) {
      --consumed_reads;
      if (consumed_reads == 0) value = kFlag;
      return 0;
    }
    return value | (m_.now() >= rises_at ? kFlag : 0);
  }
  void write(std::uint32_t, std::uint32_t v, unsigned) override { value = v; }
  Time steady_until(std::uint32_t) const override {
    if (consuming) return 0;
    return rises_at > m_.now() ? rises_at : sim::kNever;
  }

  std::uint32_t value = 0;
  Time rises_at = sim::kNever;
  bool consuming = false;
  unsigned consumed_reads = 0;
  unsigned reads = 0;

 private:
  sim::Machine &m_;
};

struct Outcome {
  std::uint32_t left;
  Time end;
  std::vector<sim::Transaction> polls;
  std::vector<Time> interrupts;
  unsigned model_reads;
};

// The board of one case, reachable from the interrupt handler.
struct Bench;
Bench *g_bench = nullptr;

struct Bench {
  sim::Clock clock{"system clock", 16'000'000};
  sim::Machine m{sim::MachineConfig{32}};
  sim::HostCore core{m};
  FlagRegister flag{m};
  sim::Handler vectors[48] = {};
  std::vector<Time> interrupts;
  bool handler_sets_flag = false;
  std::vector<std::unique_ptr<sim::Event>> events;

  Bench() {
    g_bench = this;
    m.run_from(clock);
    m.bus().map(kFlagAddr & ~0xFFFu, 0x1000, flag, "flag");
    vectors[16 + kIrq] = [] {
      g_bench->interrupts.push_back(g_bench->m.now());
      if (g_bench->handler_sets_flag) hw::write32(kFlagAddr, kFlag);
    };
    core.set_vectors(vectors, 48);
    m.exceptions().set_enabled(16 + kIrq, true);  // no bus access: the wait starts at 0
  }
  void at(Time t, std::function<void()> f) {
    events.push_back(std::make_unique<sim::Event>(std::move(f)));
    m.scheduler().arm(*events.back(), t);
  }
  void pend_at(Time t) {
    at(t, [this] { m.exceptions().pend(16 + kIrq); });
  }
};

// 16 MHz: a poll of 3 bus cycles takes 450 units.
constexpr Time kPoll = 450;

struct Case {
  const char *name;
  std::function<void(Bench &)> setup;
  std::int64_t max_polls;  // -1: no limit
  std::uint32_t left;      // the polls left at the return
  Time end;                // virtual time at the return
};

Outcome run(const Case &c, bool step) {
  Bench b;
  b.core.set_step_polls(step);
  c.setup(b);
  kxtest::BusTrace trace(b.m);
  const unsigned reads_before = b.flag.reads;
  Outcome o{};
  if (c.max_polls < 0) {
    hw::wait_while(kFlagAddr, kFlag, 0);
  } else {
    o.left = hw::wait_while(kFlagAddr, kFlag, 0, static_cast<std::uint32_t>(c.max_polls));
  }
  o.end = b.m.now();
  o.polls = trace.raw();
  o.interrupts = b.interrupts;
  o.model_reads = b.flag.reads - reads_before;
  EXPECT_TRUE(b.m.diagnostics().empty());
  return o;
}

// The first poll at or after t ends at a whole number of polls from 0.
constexpr Time first_poll_at_or_after(Time t) { return (t + kPoll - 1) / kPoll * kPoll; }

const Case kCases[] = {
    {"EventSetsTheFlag", [](Bench &b) { b.at(1'000'000, [&b] { b.flag.value = kFlag; }); }, -1, 0,
     first_poll_at_or_after(1'000'000)},
    {"EventOnAPollsEnd", [](Bench &b) { b.at(400 * kPoll, [&b] { b.flag.value = kFlag; }); }, -1, 0, 400 * kPoll},
    {"ModelForeseesTheRise", [](Bench &b) { b.flag.rises_at = 777'777; }, -1, 0, first_poll_at_or_after(777'777)},
    {"CountedGivesUp", [](Bench &) {}, 32768, 0, 32768 * kPoll},
    {"CountedGivesUpWhileOtherEventsFire",
     [](Bench &b) {
       for (Time t = 5000; t < 32768 * kPoll; t += 123'457) b.at(t, [] {});
     },
     32768, 0, 32768 * kPoll},
    {"CountedSeesTheFlagOnItsLastPoll", [](Bench &b) { b.flag.rises_at = 1000 * kPoll - 1; }, 1000, 1, 1000 * kPoll},
    {"CountedSeesTheFlagOneTooLate", [](Bench &b) { b.flag.rises_at = 1000 * kPoll + 1; }, 1000, 0, 1000 * kPoll},
    {"ZeroPollsMakeNone", [](Bench &) {}, 0, 0, 0},
    {"FlagAlreadySet", [](Bench &b) { b.flag.value = kFlag; }, 10, 10, kPoll},
    {"InterruptInsideTheWaitIsTakenAtItsPoll",
     [](Bench &b) {
       b.pend_at(123'456);
       b.pend_at(300'001);
       b.at(1'000'000, [&b] { b.flag.value = kFlag; });
     },
     -1, 0, first_poll_at_or_after(1'000'000)},
    {"HandlerSetsTheFlagAndTheNextPollSeesIt",
     [](Bench &b) {
       b.handler_sets_flag = true;
       b.pend_at(200'000);
     },
     // The handler's write takes a bus access of its own before the next poll.
     5000, 5000 - first_poll_at_or_after(200'000) / kPoll, first_poll_at_or_after(200'000) + 2 * kPoll},
    {"ReadsThatConsumeAreAllMade",
     [](Bench &b) {
       b.flag.consuming = true;
       b.flag.consumed_reads = 40;
     },
     -1, 0, 41 * kPoll},
    {"ClockChangeInsideTheWait",
     [](Bench &b) {
       b.at(100'000, [&b] { b.clock.set_hz(120'000'000); });
       b.at(500'000, [&b] { b.flag.value = kFlag; });
     },
     -1, 0, 0 /* not checked: see the comparison */},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case &named(const std::string &name) {
  for (const Case &c : kCases)
    if (name == c.name) return c;
  throw std::logic_error("no case " + name);
}

class WaitWhile : public ::testing::TestWithParam<Case> {};

TEST_P(WaitWhile, JumpsLeaveTheWaitAsPollingOneByOne) {
  const Case &c = GetParam();
  const Outcome stepped = run(c, true);
  const Outcome jumped = run(c, false);

  if (c.end != 0 || c.max_polls == 0) {
    EXPECT_EQ(stepped.end, c.end);
  }
  EXPECT_EQ(stepped.left, c.left);
  std::size_t reads = 0;
  for (const sim::Transaction &t : stepped.polls) {
    EXPECT_EQ(t.addr, kFlagAddr);
    reads += !t.write;
  }
  EXPECT_EQ(stepped.model_reads, reads) << "stepping serves every poll";

  EXPECT_EQ(jumped.left, stepped.left);
  EXPECT_EQ(jumped.end, stepped.end);
  EXPECT_EQ(jumped.interrupts, stepped.interrupts);
  EXPECT_TRUE(jumped.polls == stepped.polls) << jumped.polls.size() << " polls against " << stepped.polls.size();
  // Only the polls that may see a change are served: the first, one at
  // each event and the last.
  if (reads > 100 && c.name != std::string("ReadsThatConsumeAreAllMade")) {
    EXPECT_LT(jumped.model_reads * 10, reads) << "the polls that cannot see a change are jumped over";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitWhile, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WaitWhileCases, InterruptsFallInsideTheWait) {
  const Outcome o = run(named("InterruptInsideTheWaitIsTakenAtItsPoll"), false);
  EXPECT_EQ(o.interrupts, (std::vector<Time>{first_poll_at_or_after(123'456), first_poll_at_or_after(300'001)}));
}

TEST(WaitWhileCases, ClockChangeShortensThePolls) {
  // 16 MHz polls of 450 units until the change, 120 MHz polls of 60 after.
  const Time change = first_poll_at_or_after(100'000);
  const Time end = change + (500'000 - change + 59) / 60 * 60;
  EXPECT_EQ(run(named("ClockChangeInsideTheWait"), false).end, end);
}

TEST(WaitWhileCases, UnlimitedWaitForAChangeThatCannotComeStopsTheBoard) {
  EXPECT_DEATH(
      {
        Bench b;
        hw::wait_while(kFlagAddr, kFlag, 0);
      },
      "polls for ever");
}

}  // namespace
