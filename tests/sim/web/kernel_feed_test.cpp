// The kernel panel's feed: the tables' state from every event (blocked on
// what, who holds a mutex, a queue's fill), the timeline's lines in the
// page's stream, a burst beyond the budget cut to one gap line that says
// how many were left out, and the state sent only when it changed.
#include "sim/web/kernel_feed.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace sim;
using namespace sim::web;
using kview::EventKind;
using kview::KernelEvent;

constexpr kview::Address kIdle = 0x100, kLed = 0x200, kSem = 0x300, kMutex = 0x400;

struct Fixture {
  EventBuffer buffer{100'000};
  EventStream stream{buffer, {}, from_ms(1)};
  KernelFeed feed{stream, from_ms(1), 8};
  EventBuffer::Cursor cursor{.started = true};  // there from the start
  // A second of wall time between two looks: no wall budget in the way.
  std::chrono::steady_clock::time_point wall{};
  Fixture() {
    feed.set_clock([this] { return wall += std::chrono::seconds(1); });
  }

  void send(KernelEvent e) { feed.event(e); }
  std::vector<nlohmann::json> lines(Time now) {
    stream.publish({.now = now});
    EventBuffer::Batch batch;
    buffer.read(cursor, batch, 1'000'000, std::chrono::milliseconds(0));
    std::vector<nlohmann::json> events;
    for (const std::string &l : batch.lines) events.push_back(nlohmann::json::parse(l));
    return events;
  }
  // The state the slice's last k-state line tells, and the other lines.
  nlohmann::json state(Time now, std::vector<nlohmann::json> *others = nullptr) {
    nlohmann::json last;
    for (auto &l : lines(now)) {
      if (l["ev"] == "k-state")
        last = l["state"];
      else if (others)
        others->push_back(l);
    }
    return last;
  }
  nlohmann::json task_state(Time now, const std::string &name) {
    const nlohmann::json all = state(now);
    for (const auto &t : all["tasks"])
      if (t["task"] == name) return t;
    return {};
  }
};

KernelEvent ev(Time t, EventKind kind) {
  KernelEvent e;
  e.t = t;
  e.kind = kind;
  return e;
}

// The two tasks and the semaphore of a button image, the idle task running.
void boot(Fixture &f) {
  KernelEvent idle = ev(0, EventKind::kTaskCreated), led = idle;
  idle.task = kIdle, idle.name = "IDLE", idle.value = 0;
  led.task = kLed, led.name = "LED", led.value = 1;
  f.send(led);
  f.send(idle);
  KernelEvent sem = ev(0, EventKind::kObjectCreated);
  sem.object = kSem, sem.object_kind = kview::ObjectKind::kBinarySemaphore, sem.object_name = "xButtonSemaphore";
  sem.value = 1;
  f.send(sem);
  KernelEvent mutex = sem;
  mutex.object = kMutex, mutex.object_kind = kview::ObjectKind::kMutex, mutex.object_name = "xPrintMutex";
  f.send(mutex);
  KernelEvent first = ev(from_us(10), EventKind::kSwitch);
  first.task = kLed, first.name = "LED", first.reason = kview::SwitchReason::kFirst;
  f.send(first);
  KernelEvent block = ev(from_us(20), EventKind::kSwitch);
  block.from = kLed, block.from_name = "LED", block.task = kIdle, block.name = "IDLE";
  block.reason = kview::SwitchReason::kBlocked, block.object = kSem, block.object_name = "xButtonSemaphore";
  f.send(block);
}

TEST(KernelFeed, APressShowsTheInterruptTheGiveAndTheTaskItWokeAndTheStateFollows) {
  Fixture f;
  boot(f);
  const auto led = f.task_state(from_us(30), "LED");
  EXPECT_EQ(led["state"], "blocked");
  EXPECT_EQ(led["on"], "xButtonSemaphore");
  EXPECT_EQ(led["prio"], 1);

  const Time t = from_ms(5);
  KernelEvent enter = ev(t, EventKind::kExceptionEnter);
  enter.exception = 67, enter.name = "xButtonsHandler", enter.nesting = 1, enter.latency = from_ns(120);
  f.send(enter);
  KernelEvent give = ev(t + from_ns(500), EventKind::kCall);
  give.call = kview::KernelCall::kQueueGiveFromIsr, give.id = 7, give.object = kSem;
  give.object_name = "xButtonSemaphore", give.caller_exception = 67, give.caller_name = "xButtonsHandler";
  f.send(give);
  KernelEvent wake = ev(t + from_ns(900), EventKind::kWake);
  wake.id = 7, wake.task = kLed, wake.name = "LED", wake.object = kSem, wake.object_name = "xButtonSemaphore";
  f.send(wake);
  KernelEvent fill = ev(t + from_ns(950), EventKind::kFill);
  fill.object = kSem, fill.value = 1;
  f.send(fill);
  KernelEvent done = ev(t + from_ns(1000), EventKind::kCallEnd);
  done.id = 7, done.outcome = kview::Outcome::kDone, done.value = 1;
  f.send(done);
  f.send([&] {
    KernelEvent e = ev(t + from_us(2), EventKind::kExceptionExit);
    e.exception = 67;
    return e;
  }());
  KernelEvent run = ev(t + from_us(3), EventKind::kSwitch);
  run.from = kIdle, run.from_name = "IDLE", run.task = kLed, run.name = "LED";
  run.reason = kview::SwitchReason::kPreempted;
  const std::string_view ready[] = {"IDLE"};
  run.ready = ready;
  f.send(run);

  std::vector<nlohmann::json> lines;
  const auto state = f.state(t + from_us(5), &lines);
  std::vector<std::string> kinds;
  for (const auto &l : lines) kinds.push_back(l["ev"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"k-enter", "k-call", "k-wake", "k-return", "k-exit", "k-switch"}));
  EXPECT_EQ(lines[0]["n"], 67);
  EXPECT_EQ(lines[0]["name"], "xButtonsHandler");
  EXPECT_EQ(lines[0]["latency"], 120);
  EXPECT_EQ(lines[1]["t"], 5'000'500);
  EXPECT_EQ(lines[1]["op"], "xQueueGiveFromISR");
  EXPECT_EQ(lines[1]["by"], "xButtonsHandler");
  EXPECT_EQ(lines[1]["by_irq"], 67);
  EXPECT_EQ(lines[2]["id"], 7);
  EXPECT_EQ(lines[2]["task"], "LED");
  EXPECT_EQ(lines[3]["outcome"], "done");
  EXPECT_EQ(lines[5]["why"], "preempted");
  EXPECT_EQ(lines[5]["ready"], nlohmann::json::array({"IDLE"}));

  ASSERT_FALSE(state.is_null());
  EXPECT_EQ(state["tasks"][0]["state"], "running");
  EXPECT_EQ(state["tasks"][1]["state"], "ready");
  EXPECT_EQ(state["objects"][0]["fill"], 1);
  EXPECT_EQ(state["objects"][0]["kind"], "binary semaphore");
  // Nothing changed: nothing to send again.
  EXPECT_TRUE(f.lines(t + from_ms(10)).empty());
}

TEST(KernelFeed, ABurstBeyondTheBudgetIsOneGapLineAndTheStateMissesNothing) {
  Fixture f;
  boot(f);
  std::vector<nlohmann::json> boot_lines;
  f.state(from_us(30), &boot_lines);
  EXPECT_EQ(boot_lines.size(), 4u);  // two tasks, two switches
  // 100 takes and gives of the mutex by LED within 100 us: 400 events.
  const Time t0 = from_ms(2);
  for (int i = 0; i < 100; ++i) {
    const Time t = t0 + from_ns(1000 * i);
    KernelEvent call = ev(t, EventKind::kCall);
    call.call = kview::KernelCall::kSemaphoreTake, call.id = 100 + i, call.object = kMutex;
    call.object_name = "xPrintMutex", call.caller = kLed, call.caller_name = "LED";
    f.send(call);
    KernelEvent held = ev(t + from_ns(100), EventKind::kFill);
    held.object = kMutex, held.task = i == 99 ? kLed : 0;
    f.send(held);
    KernelEvent end = ev(t + from_ns(200), EventKind::kCallEnd);
    end.id = 100 + i;
    f.send(end);
    KernelEvent prio = ev(t + from_ns(300), EventKind::kPriority);
    prio.task = kLed, prio.value = i == 99 ? 3 : 1;
    f.send(prio);
  }
  // One more after the window: the gap comes before it.
  KernelEvent later = ev(t0 + from_ms(3), EventKind::kSwitch);
  later.from = kIdle, later.from_name = "IDLE", later.task = kLed, later.name = "LED";
  f.send(later);
  std::vector<nlohmann::json> lines;
  const auto state = f.state(t0 + from_ms(4), &lines);
  ASSERT_EQ(lines.size(), 8u + 2);
  EXPECT_EQ(lines[8]["ev"], "k-gap");
  EXPECT_EQ(lines[8]["dropped"], 200 - 8);
  EXPECT_EQ(lines[8]["t"], to_ns(t0 + from_ns(4000)));
  EXPECT_EQ(lines[8]["to"], to_ns(t0 + from_ns(99'200)));
  EXPECT_EQ(lines[8]["running"], "IDLE");
  EXPECT_EQ(lines[9]["ev"], "k-switch");
  EXPECT_EQ(state["objects"][1]["holder"], "LED");
  EXPECT_EQ(state["tasks"][0]["prio"], 3);
  EXPECT_EQ(state["tasks"][0]["base"], 1);
}

TEST(KernelFeed, TheStackMarginShowsOnceKnownAndAGapNeverWaitsForTheNextWindow) {
  Fixture f;
  boot(f);
  EXPECT_FALSE(f.task_state(from_us(30), "LED").contains("margin"));
  f.feed.set_stack_margin("LED", 612);
  EXPECT_EQ(f.task_state(from_us(40), "LED")["margin"], 612);
  // Nine calls in one window: the ninth is left out, and the slice's end
  // says so.
  for (int i = 0; i < 9; ++i) {
    KernelEvent call = ev(from_ms(2) + from_ns(i), EventKind::kCall);
    call.call = kview::KernelCall::kDelay, call.caller = kLed, call.caller_name = "LED";
    f.send(call);
  }
  const auto lines = f.lines(from_ms(2) + from_us(1));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.back()["ev"], "k-gap");
  EXPECT_EQ(lines.back()["dropped"], 1);
}

TEST(KernelFeed, TheMarginsAreReadAtASlicesEndNoOftenerThanAsked) {
  Fixture f;
  boot(f);
  int reads = 0;
  std::uint32_t margin = 600;
  f.feed.read_margins_with(
      [&] {
        ++reads;
        return std::vector<std::pair<std::string, std::uint32_t>>{{"LED", margin}, {"no such task", 1}};
      },
      from_ms(100));
  EXPECT_EQ(f.task_state(from_ms(3), "LED")["margin"], 600);
  margin = 580;
  f.lines(from_ms(50));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(f.task_state(from_ms(103), "LED")["margin"], 580);
  EXPECT_EQ(reads, 2);
}

// As fast as it goes: a long stretch of virtual time in a few wall
// milliseconds; the page gets at most the wall budget of lines, and the
// tables at most once each kStateEvery (and at the run's end).
TEST(KernelFeed, ARunAsFastAsItGoesSendsNoMoreThanTheWallBudget) {
  Fixture f;
  boot(f);
  f.lines(from_us(30));
  f.feed.set_clock([&] { return f.wall; });  // the wall clock stands still
  unsigned lines = 0, states = 0, dropped = 0;
  for (int slice = 1; slice <= 100; ++slice) {
    for (int i = 0; i < 20; ++i) {
      KernelEvent e = ev(from_ms(100) * slice + from_ms(i), EventKind::kExceptionEnter);
      e.exception = 15;
      f.send(e);
      KernelEvent p = ev(from_ms(100) * slice + from_ms(i) + from_us(1), EventKind::kPriority);
      p.task = kLed, p.value = slice;  // a change of the tables
      f.send(p);
    }
    for (const auto &l : f.lines(from_ms(100) * slice + from_ms(99))) {
      ++lines;
      if (l["ev"] == "k-state") ++states;
      if (l["ev"] == "k-gap") dropped += l["dropped"].get<unsigned>();
    }
  }
  EXPECT_EQ(lines, KernelFeed::kWallBudget);
  EXPECT_EQ(states, 0u) << "the tables again before kStateEvery";
  EXPECT_EQ(dropped, 0u) << "a gap line beyond the budget";
  // The wall window over: the gap, and the tables.
  f.wall += KernelFeed::kStateEvery;
  std::vector<nlohmann::json> after;
  const auto tables = f.state(from_ms(10'200), &after);
  EXPECT_EQ(tables["tasks"][0]["prio"], 100);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["ev"], "k-gap");
  EXPECT_EQ(after[0]["dropped"], 2000 - KernelFeed::kWallBudget) << "every event sent or counted";
  // The run's end sends a change at once.
  KernelEvent p = ev(from_ms(10'300), EventKind::kPriority);
  p.task = kLed, p.value = 1;
  f.send(p);
  f.feed.end(from_ms(10'300));
  EXPECT_EQ(f.task_state(from_ms(10'301), "LED")["prio"], 1);
}

TEST(KernelFeed, APageThatComesLateGetsTheTablesInItsSnapshot) {
  Fixture f;
  boot(f);
  f.lines(from_us(30));
  EventBuffer::Cursor late;
  EventBuffer::Batch batch;
  f.buffer.read(late, batch, 100, std::chrono::milliseconds(0));  // asks for one
  f.stream.publish({.now = from_us(40)});
  f.buffer.read(late, batch, 100, std::chrono::milliseconds(0));
  ASSERT_FALSE(batch.snapshot.empty());
  const auto tables = nlohmann::json::parse(batch.snapshot)["kernel"];
  ASSERT_EQ(tables["tasks"].size(), 2u);
  EXPECT_EQ(tables["tasks"][0]["task"], "LED");
  EXPECT_EQ(tables["tasks"][0]["on"], "xButtonSemaphore");
  EXPECT_EQ(tables["tasks"][1]["state"], "running");
  EXPECT_EQ(tables["objects"][1]["holder"], "");
}

}  // namespace
