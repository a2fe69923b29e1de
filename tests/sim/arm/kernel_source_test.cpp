// The kernel's probes on the arm core, from the exact images as they are
// flashed: each call of a public kernel function with its arguments and its
// result, in the context that made it (a call that blocks returns in its own
// task after the others have run), and the exceptions, tail-chaining where
// the core chains them; and the memory the recorder reads beside them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "seam/image.h"
#include "sim/arm/arm_core.h"
#include "sim/arm/kernel_source.h"
#include "sim/boards/kx5810_eval.h"
#include "sim/core/time.h"
#include "tests/sim/arm/arm_image.h"

namespace {

using sim::from_ms;
using sim::kview::KernelCall;

const std::string kTargetDir = KX_TARGET_BUILD_DIR;
constexpr unsigned kPendSv = 14, kSysTick = 15, kTimer0A = 35, kPortJ = 67;

struct Probe {
  enum Kind { kCall, kReturn, kEnter, kExit } kind;
  sim::Time t = 0;
  KernelCall call = KernelCall::kCount;
  std::array<std::uint64_t, sim::kview::kMaxCallArgs> args{};
  std::uint64_t result = 0;
  unsigned exception = 0;
  bool tail_chained = false;
  std::uint64_t task = 0;  // the running-task pointer as the probe came
};

class Recording : public sim::kview::KernelProbe {
 public:
  explicit Recording(std::function<std::uint64_t()> running_task) : running_task_(std::move(running_task)) {}
  void call_entered(sim::Time t, KernelCall call,
                    std::span<const std::uint64_t, sim::kview::kMaxCallArgs> args) override {
    Probe p{Probe::kCall, t, call};
    std::copy(args.begin(), args.end(), p.args.begin());
    p.task = running_task_();
    probes.push_back(p);
  }
  void call_returned(sim::Time t, KernelCall call, std::uint64_t result) override {
    probes.push_back({Probe::kReturn, t, call, {}, result, 0, false, running_task_()});
  }
  void exception_entered(sim::Time t, unsigned n, bool tail_chained) override {
    probes.push_back({Probe::kEnter, t, KernelCall::kCount, {}, 0, n, tail_chained});
  }
  void exception_returned(sim::Time t, unsigned n) override {
    probes.push_back({Probe::kExit, t, KernelCall::kCount, {}, 0, n});
  }
  std::vector<Probe> probes;

 private:
  std::function<std::uint64_t()> running_task_;
};

// An image of the main board on the arm core, its probes recorded.
struct ArmRun {
  explicit ArmRun(const std::string &image)
      : core(board.machine(), {1024 * 1024, 256 * 1024, seam::kRomKx5810}, kTargetDir + "/" + image + ".elf",
             kTargetDir + "/rom/kx_rom.elf"),
        recording([this] { return word(core.image().symbol("kx_sched")); }),
        source(core, recording),
        memory(core) {
    core.watch_kernel(&source);
  }
  void run_to_ms(std::uint64_t ms) { board.machine().run_until(from_ms(ms)); }
  void press_at_ms(const char *button, std::uint64_t ms) {
    run_to_ms(ms);
    board.press(button, true);
    run_to_ms(ms + 50);
    board.press(button, false);
  }
  // The probes without the tick's exception, which comes between all others.
  std::vector<Probe> story() const {
    std::vector<Probe> out;
    for (const Probe &p : recording.probes)
      if (!((p.kind == Probe::kEnter || p.kind == Probe::kExit) && p.exception == kSysTick)) out.push_back(p);
    return out;
  }
  std::uint32_t word(std::uint64_t addr) {
    std::uint32_t v = 0;
    EXPECT_TRUE(memory.read(addr, &v, 4)) << std::hex << addr;
    return v;
  }
  std::string text(std::uint64_t addr) {
    std::string s;
    for (char c; memory.read(addr + s.size(), &c, 1) && c != 0;) s += c;
    return s;
  }
  // The handle of the task main created by that name, from where the call
  // was asked to store it.
  std::optional<std::uint32_t> task_named(const std::string &name) {
    for (const Probe &p : recording.probes)
      if (p.kind == Probe::kCall && p.call == KernelCall::kTaskCreate && text(p.args[1]) == name && p.args[5] != 0)
        return word(p.args[5]);
    return std::nullopt;
  }

  sim::Kx5810Eval board;
  sim::ArmCore core;
  Recording recording;
  sim::ArmKernelSource source;
  sim::ArmKernelMemory memory;
};

// The probes from `at` on match the expected kinds, calls and exceptions.
struct Expect {
  Probe::Kind kind;
  unsigned what;  // the exception, or the call
  bool tail_chained = false;
};
void expect_sequence(const std::vector<Probe> &story, std::size_t at, const std::vector<Expect> &expected) {
  ASSERT_LE(at + expected.size(), story.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Probe &p = story[at + i];
    const Expect &e = expected[i];
    SCOPED_TRACE("probe " + std::to_string(i) + " after the one at " + std::to_string(sim::to_ns(story[at].t)) + " ns");
    EXPECT_EQ(p.kind, e.kind);
    if (p.kind == Probe::kEnter || p.kind == Probe::kExit) {
      EXPECT_EQ(p.exception, e.what);
      EXPECT_EQ(p.tail_chained, e.tail_chained);
    } else {
      EXPECT_EQ(static_cast<unsigned>(p.call), e.what);
    }
  }
}
constexpr unsigned id(KernelCall c) { return static_cast<unsigned>(c); }

TEST(ArmKernelSource, TickstrobeTimerInterruptNotifiesItsTaskEvery200ms) {
  ArmRun run("tickstrobe");
  ASSERT_TRUE(run.core.ok()) << run.core.problem();
  run.run_to_ms(1010);
  const auto task = run.task_named("Timer0A");
  ASSERT_TRUE(task);
  const auto story = run.story();
  std::vector<sim::Time> entries;
  for (std::size_t i = 0; i < story.size(); ++i) {
    if (story[i].kind != Probe::kEnter || story[i].exception != kTimer0A) continue;
    entries.push_back(story[i].t);
    // The handler notifies the task; the switch it asks for chains to its
    // return, and the task's wait returns with the one notification.
    expect_sequence(story, i,
                    {{Probe::kEnter, kTimer0A},
                     {Probe::kCall, id(KernelCall::kNotifyGiveFromIsr)},
                     {Probe::kReturn, id(KernelCall::kNotifyGiveFromIsr)},
                     {Probe::kExit, kTimer0A},
                     {Probe::kEnter, kPendSv, true},
                     {Probe::kExit, kPendSv},
                     {Probe::kReturn, id(KernelCall::kNotifyTake)},
                     {Probe::kCall, id(KernelCall::kNotifyTake)}});
    EXPECT_EQ(story[i + 1].args[0], *task);
    EXPECT_EQ(story[i + 6].result, 1u);
  }
  ASSERT_EQ(entries.size(), 5u);
  for (std::size_t i = 1; i < entries.size(); ++i)
    EXPECT_NEAR(static_cast<double>(entries[i] - entries[i - 1]), static_cast<double>(from_ms(200)),
                static_cast<double>(sim::from_us(1)));
}

TEST(ArmKernelSource, PressflagEachPressGivesTheSemaphoreTheLedTaskTakes) {
  ArmRun run("pressflag");
  ASSERT_TRUE(run.core.ok()) << run.core.problem();
  run.press_at_ms("SW1", 1000);
  run.press_at_ms("SW2", 2000);
  run.run_to_ms(2200);
  const auto story = run.story();
  std::optional<std::uint64_t> semaphore;
  unsigned presses = 0;
  for (std::size_t i = 0; i < story.size(); ++i) {
    const Probe &p = story[i];
    if (p.kind == Probe::kReturn && p.call == KernelCall::kQueueCreate) semaphore = p.result;
    if (p.kind != Probe::kEnter || p.exception != kPortJ) continue;
    ++presses;
    expect_sequence(story, i,
                    {{Probe::kEnter, kPortJ},
                     {Probe::kCall, id(KernelCall::kQueueGiveFromIsr)},
                     {Probe::kReturn, id(KernelCall::kQueueGiveFromIsr)},
                     {Probe::kExit, kPortJ},
                     {Probe::kEnter, kPendSv, true},
                     {Probe::kExit, kPendSv},
                     {Probe::kReturn, id(KernelCall::kSemaphoreTake)}});
    ASSERT_TRUE(semaphore);
    EXPECT_EQ(story[i + 1].args[0], *semaphore);
    EXPECT_EQ(story[i + 2].result, 1u);  // pdPASS
    EXPECT_EQ(story[i + 6].result, 1u);  // pdTRUE
  }
  EXPECT_EQ(presses, 2u);
  // What the recorder names the handler by: the symbol of its vector.
  EXPECT_EQ(run.memory.handler_name(kPortJ), "xButtonsHandler");
  EXPECT_EQ(run.memory.handler_name(kPendSv), "xPortPendSVHandler");
}

// Each call's arguments are those of its prototype, the rest 0; a call
// with more than four takes the others from the caller's stack.
TEST(ArmKernelSource, ArgumentsBeyondTheRegistersComeFromTheStack) {
  ArmRun run("tickstrobe");
  ASSERT_TRUE(run.core.ok()) << run.core.problem();
  run.run_to_ms(10);
  const auto story = run.story();
  ASSERT_FALSE(story.empty());
  const Probe &create = story.front();
  ASSERT_EQ(create.call, KernelCall::kTaskCreate);
  EXPECT_EQ(run.text(create.args[1]), "Timer0A");
  EXPECT_EQ(create.args[2], 200u);  // stack depth
  EXPECT_EQ(create.args[4], 1u);    // priority, the first word on the stack
  EXPECT_EQ(create.args[5], run.core.image().symbol("xTimerIntTask"));
  for (const Probe &p : story) {
    if (p.kind == Probe::kCall && p.call == KernelCall::kNotifyTake) {
      EXPECT_EQ(p.args[3] | p.args[4] | p.args[5], 0u) << "three arguments only";
    }
  }
}

// The timer service runs each timer's callback with the timer's handle:
// blinkrepeat's one auto-reload timer of 500 ms.
TEST(ArmKernelSource, BlinkrepeatCallbackRunsForItsTimerEvery500ms) {
  ArmRun run("blinkrepeat");
  ASSERT_TRUE(run.core.ok()) << run.core.problem();
  run.run_to_ms(2100);
  std::optional<std::uint64_t> timer;
  std::vector<sim::Time> runs;
  unsigned open = 0;
  for (const Probe &p : run.story()) {
    if (p.kind == Probe::kReturn && p.call == KernelCall::kTimerCreate) timer = p.result;
    if (p.call != KernelCall::kTimerCallback) continue;
    if (p.kind == Probe::kCall) {
      ASSERT_TRUE(timer);
      EXPECT_EQ(p.args[0], *timer);
      runs.push_back(p.t);
      ++open;
    } else {
      EXPECT_EQ(p.result, 0u) << "a callback returns nothing";
      --open;
    }
  }
  EXPECT_EQ(open, 0u);
  ASSERT_EQ(runs.size(), 4u);
  for (std::size_t i = 1; i < runs.size(); ++i)
    EXPECT_NEAR(static_cast<double>(runs[i] - runs[i - 1]), static_cast<double>(from_ms(500)),
                static_cast<double>(sim::from_us(50)));
}

// Every call returns once, and to the context that made it: the innermost
// open call of the running context, as the recorder takes it, however
// mailbag's six tasks and the switches between them interleave.
TEST(ArmKernelSource, EachReturnIsTheInnermostOpenCallOfTheRunningContext) {
  ArmRun run("mailbag");
  ASSERT_TRUE(run.core.ok()) << run.core.problem();
  run.run_to_ms(3000);
  std::map<std::uint64_t, std::vector<KernelCall>> open;  // by context
  std::vector<unsigned> handlers;
  bool started = false;
  unsigned calls = 0;
  for (const Probe &p : run.recording.probes) {
    if (p.kind == Probe::kEnter) {
      handlers.push_back(p.exception);
      started = started || p.exception == 11;  // the first task starts from SVCall
      continue;
    }
    if (p.kind == Probe::kExit) {
      ASSERT_FALSE(handlers.empty());
      EXPECT_EQ(handlers.back(), p.exception);
      handlers.pop_back();
      continue;
    }
    // A handler's calls are its own; a task's are the running task's, main's
    // before the first task runs.
    const std::uint64_t context = !handlers.empty() ? handlers.back() : started ? p.task : 0;
    auto &stack = open[context];
    if (p.kind == Probe::kCall) {
      stack.push_back(p.call);
      ++calls;
    } else {
      ASSERT_FALSE(stack.empty()) << call_name(p.call) << " at " << sim::to_ns(p.t) << " ns";
      EXPECT_EQ(stack.back(), p.call) << "at " << sim::to_ns(p.t) << " ns";
      stack.pop_back();
    }
  }
  EXPECT_GT(calls, 100u);
  unsigned left = 0;
  for (const auto &[context, stack] : open) left += static_cast<unsigned>(stack.size());
  // Open at the end: main's start of the scheduler, and one wait in each task at most.
  EXPECT_LE(left, 1u + 6u);
}

// A call that ends in a tail call returns with it, innermost first; and a
// tick taken at any boundary (the entry's block, the return's) neither
// repeats a call nor loses a return. A small image: 200 calls of a function
// (named as a send) whose only instruction branches to another (named as a
// receive) that adds 1 to its argument; SysTick every 46 cycles.
TEST(ArmKernelSource, ATailCallReturnsWithTheCallItEndedWhereverTicksFall) {
  const std::vector<std::uint8_t> flash = sim::test::flash_image(
      {
          0x4808, 0x4909,  // ldr r0, =SysTick; ldr r1, =45
          0x6041, 0x2107,  // str r1, [r0, #4]; movs r1, #7
          0x6001, 0x2400,  // str r1, [r0]: on, interrupting; movs r4, #0
          0x0020, 0x4907,  // loop: movs r0, r4; ldr r1, =send
          0x4788, 0x3401,  // blx r1; adds r4, #1
          0x2CC8, 0xD1F9,  // cmp r4, #200; bne loop
          0xE7FE,          // b .
          0xE7FF,          // send: b receive
          0x3001, 0x4770,  // receive: adds r0, #1; bx lr
          0x4770, 0xBF00,  // handler: bx lr; nop
          0xE010, 0xE000,  // SysTick
          45,     0,       // its reload
          0x5B,   0,       // send, Thumb
      },
      {{15, 0x60}});
  sim::test::ArmBoard b(flash, "kx_kernel_tail", {{"xQueueGenericSend", 0x5B}, {"xQueueReceive", 0x5D}});
  ASSERT_TRUE(b.core.ok()) << b.core.problem();
  Recording recording([] { return 0; });
  sim::ArmKernelSource source(b.core, recording);
  b.core.watch_kernel(&source);
  b.machine.run_until(from_ms(2));
  std::vector<Probe> calls;
  unsigned ticks = 0;
  for (const Probe &p : recording.probes) {
    if (p.kind == Probe::kCall || p.kind == Probe::kReturn)
      calls.push_back(p);
    else
      ticks += p.kind == Probe::kEnter;
  }
  EXPECT_GT(ticks, 200u);
  ASSERT_EQ(calls.size(), 4u * 200);
  for (std::uint64_t i = 0; i < 200; ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    const Probe *p = &calls[4 * i];
    EXPECT_TRUE(p[0].kind == Probe::kCall && p[0].call == KernelCall::kQueueSend && p[0].args[0] == i);
    EXPECT_TRUE(p[1].kind == Probe::kCall && p[1].call == KernelCall::kQueueReceive && p[1].args[0] == i);
    EXPECT_TRUE(p[2].kind == Probe::kReturn && p[2].call == KernelCall::kQueueReceive && p[2].result == i + 1);
    EXPECT_TRUE(p[3].kind == Probe::kReturn && p[3].call == KernelCall::kQueueSend && p[3].result == i + 1);
  }
}

}  // namespace
