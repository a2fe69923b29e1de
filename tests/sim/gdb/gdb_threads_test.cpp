// Kernel tasks as threads: found in the heap through the descriptor, their
// state from their links, their registers from the context saved on their
// stacks. Each case runs with two kernel layouts, so that nothing but the
// descriptor can tell the server where things are.
#include <gtest/gtest.h>

#include "sim/gdb/kernel_tasks.h"
#include "sim/gdb/packet.h"
#include "tests/sim/gdb/fake_kernel.h"
#include "tests/sim/gdb/rsp_client.h"
#include "tests/sim/gdb/served.h"

namespace {

using kxtest::FakeKernel;
using kxtest::FakeTarget;
using kxtest::FakeTask;
using kxtest::RspClient;
using kxtest::Served;
using sim::gdb::KernelLayout;
using sim::gdb::word_hex;
using Where = FakeTask::Where;

// Checks how the server turns kernel tasks into gdb threads. FakeKernel lays tasks out in the fake
// target's memory by a KernelLayout, the server finds them through the descriptor, and a client
// asks for the list, the states and the registers. The parameterized tests run once for each
// NamedLayout, which pairs a layout's maker with the name shown in the test's title. Thread ids
// follow the order of the tasks vector, counted from 1, so tasks[2] is thread 3. The tests at the
// end cover an image without a kernel and descriptors that must be refused.
struct NamedLayout {
  const char *name;
  KernelLayout (*make)();
};

// The layout is made anew for every test from the parameter. Tests take offsets from it and not as
// numbers, since a fixed offset would hold for one layout at most.
class GdbThreads : public ::testing::TestWithParam<NamedLayout> {
 protected:
  GdbThreads() : layout(GetParam().make()) { kxtest::fill_fake_program(target); }

  // alpha runs; the others wait in every way a task can, in this order of
  // the delay list: beta (40), delta (10 after it), zeta (5 after that).
  std::vector<FakeTask> kernel_tasks() {
    // Fields left out keep the defaults of FakeTask, among them priority 1. A delta counts from
    // the task before it in the delay list, so the wake-up times add up: beta 40, delta 50, zeta
    // 55. The holder's priority lies above its base, as after inheriting one, and its stack guard
    // is broken.
    std::vector<FakeTask> t(10);
    t[0] = {.name = "alpha", .priority = 2, .base_priority = 2, .where = Where::kRunning};
    t[1] = {.name = "beta", .where = Where::kDelayed, .delta = 40, .pc = 0x1234, .lr = 0x4321, .seed = 0xB000};
    t[2] = {.name = "gamma", .priority = 3, .base_priority = 3, .where = Where::kOnQueue};
    t[3] = {.name = "delta", .priority = 2, .base_priority = 2, .where = Where::kOnQueueTimed, .delta = 10};
    t[4] = {.name = "eps", .where = Where::kNotify};
    t[5] = {.name = "zeta", .where = Where::kNotifyTimed, .delta = 5};
    t[6] = {.name = "eta", .priority = 2, .base_priority = 2, .where = Where::kReady};
    t[7] = {.name = "theta", .where = Where::kBlocked};
    t[8] = {.name = "IDLE", .priority = 0, .base_priority = 0, .where = Where::kReady};
    t[9] = {.name = "holder", .priority = 3, .base_priority = 1, .where = Where::kReady, .break_guard = true};
    return t;
  }

  FakeTarget target;
  KernelLayout layout;
};

std::string extra_info(RspClient &c, unsigned id) {
  char q[40];
  // The id goes out in hex and the text comes back as hex digits. A reply that cannot be decoded,
  // such as an error code, is returned with a prefix so that a failed comparison shows it.
  std::snprintf(q, sizeof q, "qThreadExtraInfo,%x", id);
  const auto r = c.command(q);
  if (!r) return "no reply";
  const auto bytes = sim::gdb::parse_hex_bytes(*r);
  if (!bytes) return "reply: " + *r;
  return std::string(bytes->begin(), bytes->end());
}

TEST_P(GdbThreads, EveryTaskIsAThreadWithItsNameStateAndPriority) {
  FakeKernel kernel(target, layout);
  auto tasks = kernel_tasks();
  kernel.build(tasks);
  Served served(target);
  RspClient c(served.port());
  // Ten tasks give ids 1 to a, in hex. The next request answers "l", the end of the list.
  EXPECT_EQ(c.command("qfThreadInfo"), "m1,2,3,4,5,6,7,8,9,a");
  EXPECT_EQ(c.command("qsThreadInfo"), "l");
  EXPECT_EQ(c.command("qC"), "QC1");
  EXPECT_EQ(c.command("?"), "T05thread:1;");
  // The times are totals and not the deltas in the list: delta shows 40 + 10 = 50 ticks and zeta
  // 40 + 10 + 5 = 55.
  const char *want[] = {
      "alpha: running, priority 2",
      "beta: delayed 40 ticks, priority 1",
      "gamma: waiting on a queue, priority 3",
      "delta: waiting on a queue for 50 ticks, priority 2",
      "eps: waiting for a notification, priority 1",
      "zeta: waiting for a notification for 55 ticks, priority 1",
      "eta: ready, priority 2",
      "theta: blocked, priority 1",
      "IDLE: ready, priority 0",
      "holder: ready, priority 3 (inherited, base 1), stack overflowed",
  };
  for (unsigned id = 1; id <= 10; ++id) EXPECT_EQ(extra_info(c, id), want[id - 1]) << "thread " << id;
  // Hex b is 11, one past the last task.
  EXPECT_EQ(c.command("qThreadExtraInfo,b"), "E04");
  // The same list as gdb reads it, with the names apart.
  const auto xml = c.command("qXfer:threads:read::0,1000");
  ASSERT_TRUE(xml);
  EXPECT_NE(xml->find("<thread id=\"2\" name=\"beta\">delayed 40 ticks, priority 1</thread>"), std::string::npos)
      << *xml;
  // The leading 'l' says that the whole document fitted into this one reply.
  EXPECT_EQ(xml->substr(0, 1), "l");
  EXPECT_EQ(c.command("T3"), "OK");
  EXPECT_EQ(c.command("Tb"), "E04");
}

// The kernel stops in the overflow hook while it switches out a task whose
// frame went past its stack: the pointer it saved lies below the stack. The
// running task is still listed, as overflowed; any other block with such a
// pointer is no task.
TEST_P(GdbThreads, TheRunningTaskIsListedWhereverItsSavedStackPointerWent) {
  FakeKernel kernel(target, layout);
  std::vector<FakeTask> tasks(2);
  tasks[0] = {.name = "spill", .where = Where::kRunning};
  tasks[1] = {.name = "IDLE", .priority = 0, .base_priority = 0, .where = Where::kReady};
  kernel.build(tasks);
  const std::uint32_t below = tasks[0].stack_low - 256;
  target.set_word(tasks[0].tcb + layout.top_of_stack, below);
  // The process stack pointer has to move along with the saved one, as it would if the task had
  // really run off its stack.
  target.regs[18] = below;
  // The reader is called directly, without a server, because fields such as guard_broken and
  // holds_processor are not visible one by one in the protocol.
  auto listed = sim::gdb::read_tasks(target, layout);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "spill");
  EXPECT_TRUE(listed[0].guard_broken);
  // With the process stack pointer outside its stack, the task is still the kernel's current one
  // but does not count as holding the processor.
  EXPECT_FALSE(listed[0].holds_processor);
  EXPECT_EQ(listed[0].top_of_stack, below);
  EXPECT_EQ(listed[1].name, "IDLE");
  EXPECT_FALSE(listed[1].guard_broken);

  // IDLE now has the same bad pointer but is not the current task, so its block is no longer
  // accepted as a task and drops out of the list.
  target.set_word(tasks[1].tcb + layout.top_of_stack, tasks[1].stack_low - 256);
  listed = sim::gdb::read_tasks(target, layout);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "spill");
}

TEST_P(GdbThreads, ASavedContextGivesTheTaskItsRegisters) {
  // The saved frame varies in two ways: with or without floating-point registers, and with or
  // without the extra word that the core pushes to align the stack. Each changes where the
  // registers lie or what the stack pointer was before the frame.
  struct Case {
    const char *name;
    bool fp, aligner;
  } cases[] = {{"basic frame", false, false},
               {"extended frame", true, false},
               {"aligned basic", false, true},
               {"aligned extended", true, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh target for each case keeps the stacks and registers of one from showing up in the
    // next.
    FakeTarget t;
    kxtest::fill_fake_program(t);
    FakeKernel kernel(t, layout);
    std::vector<FakeTask> tasks(2);
    tasks[0] = {.name = "live", .where = Where::kRunning};
    tasks[1] = {.name = "saved",
                .where = Where::kDelayed,
                .delta = 3,
                .fp_frame = k.fp,
                .aligner = k.aligner,
                .pc = 0x1234,
                .lr = 0x4321,
                .seed = 0xB000};
    kernel.build(tasks);
    // Registers that are still zero get 0x5000 + n, while those already set, such as the stack
    // pointer, keep their value. No live value can then be mistaken for a saved one, which starts
    // at 0xB000.
    for (unsigned n = 0; n < 56; ++n) t.regs[n] = t.regs[n] ? t.regs[n] : 0x5000 + n;
    Served served(t);
    RspClient c(served.port());
    EXPECT_EQ(c.command("Hg2"), "OK");
    const auto g = c.command("g");
    ASSERT_TRUE(g);
    std::string want;
    for (unsigned n = 0; n <= 12; ++n) want += word_hex(0xB000 + n);
    // The expected xpsr is the same with and without the aligner: the bit that marks the extra
    // word belongs to the frame and is not shown to gdb.
    want += word_hex(tasks[1].sp) + word_hex(0x4321) + word_hex(0x1234) + word_hex(0x01000000);
    want += word_hex(t.regs[17]) + word_hex(tasks[1].sp);      // the one main stack; the task's own
    // An 'x' for each digit tells gdb that a register is unavailable, which is not the same as
    // zero. In control, 2 selects the process stack, and 4 more marks an active floating-point
    // context, hence 6.
    want += std::string(3 * 8, 'x') + word_hex(k.fp ? 6 : 2);  // masks unknown; SPSEL, FPCA
    for (unsigned s = 0; s < 32; ++s) want += k.fp ? word_hex(0xB100 + s) : std::string(8, 'x');
    want += k.fp ? word_hex(0xB200) : std::string(8, 'x');
    EXPECT_EQ(*g, want);
    EXPECT_EQ(c.command("pd"), word_hex(tasks[1].sp));
    // The live thread still has the core's registers.
    EXPECT_EQ(c.command("Hg1"), "OK");
    EXPECT_EQ(c.command("p0"), word_hex(t.regs[0]));
    EXPECT_EQ(c.command("Hg0"), "OK");
    // Thread 0 means any thread, and here it has to lead back to the one that holds the core.
    EXPECT_EQ(c.command("pf"), word_hex(t.regs[15]));
  }
}

TEST_P(GdbThreads, WritesToASavedContextChangeTheTasksStack) {
  FakeKernel kernel(target, layout);
  std::vector<FakeTask> tasks(2);
  tasks[0] = {.name = "live", .where = Where::kRunning};
  // The extended frame with an aligner is the fullest case: it has a stack slot for d15, and an
  // aligner bit in xpsr that a write could wipe out.
  tasks[1] = {.name = "saved", .where = Where::kReady, .fp_frame = true, .aligner = true, .pc = 0x1234, .seed = 0xB000};
  kernel.build(tasks);
  // Copied before the server starts, to show later that writes to thread 2 went to its stack and
  // not to the core.
  const auto live = target.regs;
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(c.command("Hg2"), "OK");
  EXPECT_EQ(c.command("P5=" + word_hex(0x55555555)), "OK");
  EXPECT_EQ(c.command("Pf=" + word_hex(0x00000300)), "OK");
  EXPECT_EQ(c.command("P10=" + word_hex(0x21000000)), "OK");                         // xpsr
  EXPECT_EQ(c.command("P26=" + word_hex(0x41414141) + word_hex(0x42424242)), "OK");  // d15: s30, s31
  EXPECT_EQ(c.command("Pd=" + word_hex(0x20001000)), "E05") << "the stack pointer follows from the frame";
  // Hex 13 is 19, primask. There is no slot in the frame that could take the value, so the write
  // is refused rather than dropped.
  EXPECT_EQ(c.command("P13=" + word_hex(1)), "E05") << "the masks are not saved";
  EXPECT_EQ(c.command("p5"), word_hex(0x55555555));
  EXPECT_EQ(c.command("pf"), word_hex(0x300));
  EXPECT_EQ(c.command("p10"), word_hex(0x21000000));
  EXPECT_EQ(c.command("p26"), word_hex(0x41414141) + word_hex(0x42424242));
  EXPECT_EQ(c.command("pd"), word_hex(tasks[1].sp)) << "the aligner bit stays in the frame";
  EXPECT_EQ(target.regs, live) << "the core's registers are untouched";
  // The words on the stack, where the switch code will restore them from.
  const std::uint32_t hw = tasks[1].top_of_stack + layout.frame_extended_bytes;
  EXPECT_EQ(target.word(tasks[1].top_of_stack + layout.frame_r4 + 4), 0x55555555u);
  EXPECT_EQ(target.word(hw + 24), 0x300u);
  // The value written was 0x21000000. The 0x200 is the aligner bit, which has to survive the
  // write, or the stack pointer would come out four bytes off.
  EXPECT_EQ(target.word(hw + 28), 0x21000200u);
  // s31 is the sixteenth word counted from s16, hence 4 * 15.
  EXPECT_EQ(target.word(tasks[1].top_of_stack + layout.frame_s16 + 4 * 15), 0x42424242u);
}

TEST_P(GdbThreads, BeforeTheSchedulerMainHoldsTheProcessor) {
  FakeKernel kernel(target, layout);
  std::vector<FakeTask> tasks(2);
  tasks[0] = {.name = "first", .where = Where::kRunning, .pc = 0x1000};
  tasks[1] = {.name = "second", .where = Where::kReady, .pc = 0x2000};
  kernel.build(tasks);
  target.regs[18] = 0;  // the process stack is no task's yet
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(c.command("qfThreadInfo"), "m1,2,3");
  EXPECT_EQ(c.command("qC"), "QC1");
  EXPECT_EQ(extra_info(c, 1), "main: no task holds the processor");
  EXPECT_EQ(extra_info(c, 2), "first: ready, priority 1");
  EXPECT_EQ(c.command("Hg2"), "OK");
  EXPECT_EQ(c.command("pf"), word_hex(0x1000)) << "the task's first context, not the core's registers";
}

// gdb numbers threads from 1 as it learns of them: first the thread a stop
// names, then those of the list in its order. The ids follow the same
// order, so that "Thread N" means one thread in gdb's numbers and the
// target's: main at reset is 1; once the scheduler runs, the task a stop
// names comes next, then the others in creation order.
TEST_P(GdbThreads, ThreadIdsAreGdbsNumbers) {
  FakeKernel kernel(target, layout);
  std::vector<FakeTask> none;
  kernel.build(none);
  target.regs[18] = 0;
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(c.command("?"), "T05thread:1;");
  EXPECT_EQ(c.command("qfThreadInfo"), "m1");
  std::vector<FakeTask> tasks(3);
  tasks[0] = {.name = "IDLE", .priority = 0, .base_priority = 0, .where = Where::kReady};
  tasks[1] = {.name = "worker", .where = Where::kDelayed, .delta = 5};
  tasks[2] = {.name = "Tmr Svc", .priority = 3, .base_priority = 3, .where = Where::kRunning};
  kernel.build(tasks);
  EXPECT_EQ(c.command("s"), "T05thread:2;") << "the task that holds the processor, first heard of here";
  EXPECT_EQ(c.command("qfThreadInfo"), "m2,3,4") << "main is gone; the others in creation order";
  EXPECT_EQ(extra_info(c, 2), "Tmr Svc: running, priority 3");
  EXPECT_EQ(extra_info(c, 3), "IDLE: ready, priority 0");
  EXPECT_EQ(extra_info(c, 4), "worker: delayed 5 ticks, priority 1");
  // The next client numbers afresh, its first list in that order.
  EXPECT_EQ(c.command("D"), "OK");
  EXPECT_TRUE(c.closed_by_server());
  RspClient next(served.port());
  EXPECT_EQ(next.command("qfThreadInfo"), "m1,2,3");
  EXPECT_EQ(next.command("?"), "T05thread:1;");
  EXPECT_EQ(extra_info(next, 1), "Tmr Svc: running, priority 3");
}

TEST_P(GdbThreads, ThreadListIsReadAgainAfterEveryStopAndWrite) {
  FakeKernel kernel(target, layout);
  auto tasks = kernel_tasks();
  kernel.build(tasks);
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(extra_info(c, 3), "gamma: waiting on a queue, priority 3");
  // Rename it through memory: the next list shows the new name.
  char write[64];
  // The new name is as long as the old one, so the zero that ends it stays in place.
  std::snprintf(write, sizeof write, "M%x,5:%s", tasks[2].tcb + layout.name, sim::gdb::to_hex("GAMMA").c_str());
  EXPECT_EQ(c.command(write), "OK");
  EXPECT_EQ(extra_info(c, 3), "GAMMA: waiting on a queue, priority 3");
  // A step may change everything: the running task's pointer moves on.
  target.set_word(layout.current_task, tasks[6].tcb);
  // The process stack pointer must lie in eta's stack as well, or eta would be current without
  // holding the processor.
  target.regs[18] = tasks[6].top_of_stack - 32;
  EXPECT_EQ(c.command("s"), "T05thread:7;") << "the stop names the task that now holds the processor";
  EXPECT_EQ(extra_info(c, 7), "eta: running, priority 2");
  EXPECT_EQ(extra_info(c, 1), "alpha: ready, priority 2");
}

// The last argument names each run after its layout. Such names may hold only letters, digits and
// underscores, which is why the layouts' names have no spaces.
INSTANTIATE_TEST_SUITE_P(Layouts, GdbThreads,
                         ::testing::Values(NamedLayout{"KernelLike", &kxtest::kernel_like_layout},
                                           NamedLayout{"Shuffled", &kxtest::shuffled_layout}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GdbThreadsWithoutKernel, AnImageWithoutTheKernelHasOneThread) {
  FakeTarget target;
  kxtest::fill_fake_program(target);
  Served served(target);
  RspClient c(served.port());
  // No FakeKernel is built here, so there are no tasks to find, and the core itself is the only
  // thread.
  EXPECT_EQ(c.command("qfThreadInfo"), "m1");
  EXPECT_EQ(extra_info(c, 1), "main");
  EXPECT_EQ(c.command("Hg2"), "E04");
}

TEST(KernelDescriptor, OnlyAWellFormedDescriptorOfTheKnownVersionIsRead) {
  const KernelLayout good = kxtest::kernel_like_layout();
  std::string why;
  auto bytes = kxtest::encode_descriptor(good);
  const auto parsed = sim::gdb::parse_kernel_layout(bytes.data(), bytes.size(), why);
  ASSERT_TRUE(parsed) << why;
  EXPECT_EQ(kxtest::encode_descriptor(*parsed), bytes) << "every field read back";

  struct Bad {
    const char *name;
    std::function<void(std::vector<std::uint8_t> &)> spoil;
    const char *why;
  } cases[] = {
      {"magic", [](auto &b) { b[0] = 'X'; }, "bad magic"},
      {"version", [](auto &b) { b[4] = 0; }, "version 0"},
      {"short", [](auto &b) { b[5] = 40; }, "size 40"},
      {"name past the block", [](auto &b) { b[31] = 40; }, "outside"},
      {"state link past the block", [](auto &b) { b[25] = 40; }, "outside"},
      {"size outside the header", [](auto &b) { b[23] = 6; }, "outside"},
      {"r4-r11 past the frame", [](auto &b) { b[35] = 8; }, "outside"},
      {"heap beyond any memory", [](auto &b) { b[19] = 0x10; }, "outside"},
  };
  for (const Bad &k : cases) {
    auto b = bytes;
    k.spoil(b);
    why.clear();
    EXPECT_FALSE(sim::gdb::parse_kernel_layout(b.data(), b.size(), why)) << k.name;
    EXPECT_NE(why.find(k.why), std::string::npos) << k.name << ": " << why;
  }
}

TEST(KernelDescriptor, ADescriptorOfAnotherVersionLeavesOneThread) {
  FakeTarget target;
  kxtest::fill_fake_program(target);
  FakeKernel kernel(target, kxtest::kernel_like_layout());
  std::vector<FakeTask> tasks(1);
  tasks[0] = {.name = "only", .where = Where::kRunning};
  kernel.build(tasks);
  const std::uint8_t version = 0;  // older than any this reader knows
  target.set_bytes(FakeKernel::kDescriptorAddr + 4, &version, 1);
  std::vector<std::string> notes;
  sim::gdb::GdbServer::Settings s;
  s.note = [&](const std::string &line) { notes.push_back(line); };
  Served served(target, s);
  RspClient c(served.port());
  EXPECT_EQ(c.command("qfThreadInfo"), "m1");
  EXPECT_EQ(c.command("D"), "OK");
  EXPECT_TRUE(c.closed_by_server());
  served.abandon();
  served.ending();
  bool told = false;
  for (const auto &n : notes) told = told || n.find("version 0") != std::string::npos;
  EXPECT_TRUE(told) << "the user learns why the tasks are not threads";
}

}  // namespace
