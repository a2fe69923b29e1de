// The debug server of a real run on the arm core, spoken to over its
// socket: an interrupt stops the running board, time stands still while it
// is stopped, a step costs its instruction, a breakpoint where the board
// stands is stepped off, breakpoints leave the run's events as they were,
// a bad packet leaves the session going, and a client that drops leaves
// the board stopped or running on as asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/core/elf_image.h"
#include "tests/sim/gdb/rsp_client.h"
#include "tests/sim/gdb/served.h"
#include "tests/sim/runner/child.h"
#include "tests/sim/runner/scratch.h"

namespace {

using kxtest::RspClient;
using runnertest::Child;

const std::string kElf = std::string(KX_TARGET_BUILD_DIR) + "/blinkrepeat.elf";
// SysTick's current value: it moves with virtual time, and reading it has
// no side effect.
const std::string kReadSysTick = "me000e018,4";
constexpr unsigned kBusCycles = 3;  // what an access to a device costs on either core

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The cap on each wait for the board (its start, a reply): a wait ends as
// soon as the board answers, and a loaded machine may stall a sanitized
// runner for seconds.
constexpr int kCapMs = 60'000;

// blinkrepeat on the arm core, serving gdb on the port it writes to a file.
class ArmBoard {
 public:
  // quiet: without the view on stdout.
  explicit ArmBoard(const std::string &name, const std::vector<std::string> &more = {}, bool quiet = true) {
    const std::string file = runnertest::scratch(name + ".port");
    std::filesystem::remove(file);  // a port file left by a run before would name its port
    std::vector<std::string> args{"--core", "arm", "--gdb-port-file", file};
    if (quiet) args.push_back("--quiet");
    args.insert(args.end(), more.begin(), more.end());
    child_ = std::make_unique<Child>("blinkrepeat", args);
    kxtest::eventually(
        [&] {
          std::ifstream in(file);
          std::string line;
          if (!std::getline(in, line) || !in.good()) return false;
          port_ = static_cast<std::uint16_t>(std::stoi(line));
          return true;
        },
        kCapMs);
  }
  std::uint16_t port() const { return port_; }
  Child &child() { return *child_; }
  // Waits for the run to end (its outputs complete); its exit status.
  int finish() { return child_->finish(); }
  std::unique_ptr<RspClient> attach() {
    auto c = std::make_unique<RspClient>(port_, "127.0.0.1", kCapMs);
    if (c->connected()) c->acks(true);
    return c;
  }

 private:
  std::unique_ptr<Child> child_;
  std::uint16_t port_ = 0;
};

// Lets the board run for ms of wall time (resumed by `resume`), then stops
// it with an interrupt; the stop reply.
std::optional<std::string> run_then_interrupt(RspClient &c, int ms, const std::string &resume = "c") {
  c.send_raw(RspClient::frame(resume));
  EXPECT_EQ(c.byte(), '+');
  pause_ms(ms);
  c.send_raw("\x03");
  return c.packet();
}

std::string hex_address(std::uint32_t a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", a);
  return buf;
}

// A read of the kernel's scheduler state, which holds the tick count: any
// run of a tick or more changes it. SysTick's value alone can come back the
// same, since a stop after a skipped idle loop falls at the same phase of
// the tick.
std::string read_scheduler() {
  const sim::ElfImage elf(kElf);
  const auto sched = elf.find_symbol("kx_sched");
  if (!elf.ok() || !sched) return "";
  return "m" + hex_address(sched->addr) + "," + std::to_string(sched->size);
}

// Whether a Thumb instruction, by its first halfword, loads or stores (and
// so may reach a device over the bus).
bool loads_or_stores(unsigned first) {
  const unsigned top5 = first >> 11, top4 = first >> 12;
  if (top5 == 0x09 || top4 == 0x5 || top4 == 0x6 || top4 == 0x7 || top4 == 0x8 || top4 == 0x9 || top4 == 0xC)
    return true;                                // 16-bit: literal, register, immediate, sp, multiple
  if ((first & 0xFE00) == 0xF800) return true;  // 32-bit single loads and stores
  return (first & 0xFE40) == 0xE800 || (first & 0xFE40) == 0xE840;  // 32-bit multiple, exclusive, dual
}

// The most an instruction can cost in a step, by its halfwords, before the
// bus: a multiple 1 + N (VLDM, VSTM: N words), a divide 12, VDIV and VSQRT
// 14, anything else 2; then a taken branch's refill, 2, and 1 more to a
// 32-bit instruction at 2 mod 4.
unsigned most_cycles(unsigned first, unsigned second) {
  unsigned cycles = 2;
  if ((first & 0xF600) == 0xB400) cycles = 1 + __builtin_popcount(first & 0x1FF);              // PUSH, POP
  if ((first & 0xF000) == 0xC000) cycles = 1 + __builtin_popcount(first & 0xFF);               // LDM, STM
  if ((first & 0xFE40) == 0xE800) cycles = 1 + __builtin_popcount(second & 0xDFFF);            // LDM.W, STM.W
  if ((first & 0xFE00) == 0xEC00 || (first & 0xFF20) == 0xED20) cycles = 1 + (second & 0xFF);  // VLDM, VSTM
  if ((first & 0xFFD0) == 0xFB90) cycles = 12;                                                 // SDIV, UDIV
  if ((first & 0xFF00) == 0xEE00 && (second & 0x0E10) == 0x0A00) cycles = 14;                  // VDIV, VSQRT
  return cycles + 2 + 1;
}

// The nth little-endian word of a reply in hex (a 'g' reply: register n).
std::uint32_t word_of(const std::string &hex, unsigned n = 0) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<std::uint32_t>(std::stoul(hex.substr(8 * n + 2 * i, 2), nullptr, 16));
  return v;
}
std::uint32_t pc_of(const std::string &g) { return word_of(g, 15); }

class ArmCoreDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kElf)) GTEST_SKIP() << "no target image " << kElf;
  }
};

TEST_F(ArmCoreDebug, InterruptStopsTheRunningBoardAndTimeStandsStillWhileStopped) {
  // A run far longer than the test, so that it cannot end before an
  // interrupt however fast this machine runs it.
  ArmBoard board("interrupt", {"--for", "3600s"});
  ASSERT_NE(board.port(), 0);
  auto c = board.attach();
  ASSERT_TRUE(c->connected());
  EXPECT_EQ(c->command("?").value_or("").substr(0, 3), "T05");
  const auto stop = run_then_interrupt(*c, 50, "vCont;c");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->substr(0, 3), "T02") << *stop;

  const std::string read_sched = read_scheduler();
  const auto regs = c->command("g"), tick = c->command(kReadSysTick), state = c->command(read_sched);
  ASSERT_TRUE(regs && tick && state && !read_sched.empty());
  pause_ms(300);
  EXPECT_EQ(c->command("g"), regs) << "the registers moved while stopped";
  EXPECT_EQ(c->command(kReadSysTick), tick) << "virtual time moved while stopped";

  // A bad packet gets an error, and the session goes on.
  EXPECT_EQ(c->command("mzz,4").value_or(""), "E01");
  EXPECT_EQ(c->command(kReadSysTick), tick);

  // A step moves the pc; runs ended by interrupts move time: as many short
  // runs as it takes on this machine for the board to pass a tick.
  const auto stepped = c->command("vCont;s");
  ASSERT_TRUE(stepped);
  EXPECT_EQ(stepped->substr(0, 3), "T05");
  EXPECT_NE(pc_of(c->command("g").value_or(*regs)), pc_of(*regs));
  bool moved = false;
  for (int run = 0; run < 100 && !moved; ++run) {
    const auto again = run_then_interrupt(*c, 100);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->substr(0, 3), "T02") << *again;
    moved = c->command(read_sched) != state;
  }
  EXPECT_TRUE(moved) << "the runs did not move time";
  c->send_raw(RspClient::frame("k"));
}

// A step costs its instruction's cycles, not those of the block around it:
// SysTick, counting processor cycles, moves by at most the instruction's
// own cycles with a refill (most_cycles), three more when a load or store
// goes to a device over the bus, or by the entry's cycles on top when the
// step takes an exception.
TEST_F(ArmCoreDebug, AStepCostsItsInstructionsCycles) {
  ArmBoard board("stepcost");
  auto c = board.attach();
  ASSERT_TRUE(c->connected());
  ASSERT_TRUE(run_then_interrupt(*c, 200));
  unsigned checked = 0;
  for (int n = 0; n < 300; ++n) {
    const auto before = c->command(kReadSysTick), regs = c->command("g");
    ASSERT_TRUE(before && regs);
    ASSERT_EQ(c->command("s").value_or("").substr(0, 3), "T05");
    const auto after = c->command(kReadSysTick), now = c->command("g");
    ASSERT_TRUE(after && now);
    const std::uint32_t t0 = word_of(*before), t1 = word_of(*after);
    const bool entered = (word_of(*now, 16) & 0x1FF) != (word_of(*regs, 16) & 0x1FF);
    if (t1 > t0 || entered) continue;  // SysTick wrapped, or an exception came or went
    EXPECT_GE(t0 - t1, 1u) << "step " << n << " at 0x" << hex_address(pc_of(*regs)) << " took no time";
    const auto code = c->command("m" + hex_address(pc_of(*regs)) + ",4");
    ASSERT_TRUE(code && code->size() == 8);
    const unsigned first = std::stoul(code->substr(2, 2) + code->substr(0, 2), nullptr, 16);
    const unsigned second = std::stoul(code->substr(6, 2) + code->substr(4, 2), nullptr, 16);
    EXPECT_LE(t0 - t1, most_cycles(first, second) + (loads_or_stores(first) ? kBusCycles : 0))
        << "step " << n << " at 0x" << hex_address(pc_of(*regs));
    ++checked;
  }
  EXPECT_GT(checked, 200u);
  c->send_raw(RspClient::frame("k"));
}

// A continue from a breakpoint that is still set runs its instruction first
// and stops there again on the next pass, not at once.
TEST_F(ArmCoreDebug, ContinueFromAnInsertedBreakpointStopsThereOnTheNextPass) {
  const sim::ElfImage elf(kElf);
  const auto hook = elf.find_symbol("vApplicationIdleHook");
  ASSERT_TRUE(elf.ok() && hook);
  const std::uint32_t at = hook->addr & ~1u;
  ArmBoard board("breakpoint");
  auto c = board.attach();
  ASSERT_TRUE(c->connected());
  EXPECT_EQ(c->command("Z0," + hex_address(at) + ",2").value_or(""), "OK");
  std::string ticks[3];
  for (std::string &t : ticks) {
    const auto stop = c->command("c");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->substr(0, 3), "T05") << *stop;
    EXPECT_EQ(pc_of(c->command("g").value_or("")), at);
    t = c->command(kReadSysTick).value_or("");
  }
  EXPECT_NE(ticks[0], ticks[1]) << "the second stop came without the idle loop running";
  EXPECT_NE(ticks[1], ticks[2]);
  c->send_raw(RspClient::frame("k"));
}

// The events of a trace before a time, as lines.
std::vector<std::string> events_before(const std::string &file, long long ns) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("\"t\":");
    if (at != std::string::npos && std::stoll(line.substr(at + 4)) < ns) lines.push_back(line);
  }
  return lines;
}

// Stopping at a breakpoint inside a block, stepping off it and running on
// changes nothing the board does: the run's events are those of a run
// without gdb.
TEST_F(ArmCoreDebug, BreakpointStopsInsideABlockLeaveTheRunAsItWas) {
  constexpr long long kCompared = 1'600'000'000;  // ns: three blinks
  const std::string plain = runnertest::scratch("plain.jsonl"), debugged = runnertest::scratch("debugged.jsonl");
  {
    Child run("blinkrepeat", {"--core", "arm", "--for", "2s", "--quiet", "--trace", plain});
    ASSERT_EQ(run.finish(), 0) << run.errors();
  }
  const sim::ElfImage elf(kElf);
  const auto write = elf.find_symbol("LEDWrite");
  ASSERT_TRUE(elf.ok() && write);
  // Inside the loop over the LEDs, not at the start of a block.
  const std::string at = hex_address((write->addr & ~1u) + 0x1c);
  {
    ArmBoard board("midblock", {"--trace", debugged});
    auto c = board.attach();
    ASSERT_TRUE(c->connected());
    EXPECT_EQ(c->command("Z0," + at + ",2").value_or(""), "OK");
    for (int hit = 0; hit < 6; ++hit) EXPECT_EQ(c->command("c").value_or("").substr(0, 3), "T05");
    EXPECT_EQ(c->command("z0," + at + ",2").value_or(""), "OK");
    // Those were the blinks at 0.5 and 1 s; LEDWrite's start is reached
    // again at 1.5 and 2 s, after every event compared.
    const std::string entry = hex_address(write->addr & ~1u);
    EXPECT_EQ(c->command("Z0," + entry + ",2").value_or(""), "OK");
    for (int hit = 0; hit < 2; ++hit) EXPECT_EQ(c->command("c").value_or("").substr(0, 3), "T05");
    c->send_raw(RspClient::frame("k"));
    EXPECT_TRUE(c->closed_by_server());
    EXPECT_EQ(board.finish(), 0);
  }
  const auto want = events_before(plain, kCompared), got = events_before(debugged, kCompared);
  ASSERT_GT(want.size(), 100u);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "event " << i;
}

struct Leaving {
  const char *name;
  const char *detach;  // --gdb-detach
  bool runs_on;
};

class ArmCoreDebugLeaving : public ArmCoreDebug, public ::testing::WithParamInterface<Leaving> {};

// Hanging up without a word: the board stays as it was, or runs on until
// the next client stops it.
TEST_P(ArmCoreDebugLeaving, ADroppedClientLeavesTheBoardAsAsked) {
  ArmBoard board(GetParam().name, {"--gdb-detach", GetParam().detach});
  const std::string read_sched = read_scheduler();
  ASSERT_FALSE(read_sched.empty());
  std::string regs, tick, state;
  {
    auto c = board.attach();
    ASSERT_TRUE(c->connected());
    // Run past start-up so that SysTick counts.
    ASSERT_TRUE(run_then_interrupt(*c, 200));
    regs = c->command("g").value_or("");
    tick = c->command(kReadSysTick).value_or("");
    state = c->command(read_sched).value_or("");
    ASSERT_FALSE(regs.empty() || tick.empty() || state.empty());
  }
  pause_ms(1000);  // long enough for a tick on a slow, loaded machine
  std::unique_ptr<RspClient> next;
  ASSERT_TRUE(kxtest::eventually([&] { return (next = board.attach())->connected(); }));
  const auto stop = next->command("?");
  ASSERT_TRUE(stop);
  if (GetParam().runs_on) {
    EXPECT_EQ(stop->substr(0, 3), "T02") << "the next client stops the running board";
    EXPECT_NE(next->command(read_sched), state) << "the board did not run on";
  } else {
    EXPECT_EQ(next->command("g"), regs);
    EXPECT_EQ(next->command(kReadSysTick), tick) << "the board ran without a client";
    EXPECT_EQ(next->command(read_sched), state) << "the board ran without a client";
  }
  next->send_raw(RspClient::frame("k"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmCoreDebugLeaving,
                         ::testing::Values(Leaving{"StaysStopped", "stop", false}, Leaving{"RunsOn", "run", true}),
                         [](const auto &info) { return info.param.name; });

// The time of a trace's end event, in ns (-1 if it has none).
long long end_of(const std::string &trace) {
  std::ifstream in(trace);
  long long t = -1;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"ev\":\"end\"") != std::string::npos) t = std::stoll(line.substr(line.find("\"t\":") + 4));
  return t;
}

// blinkrepeat's timer callback, by its linked name: it runs at each blink.
constexpr const char *kTimerCallback = "_ZL25prvPeriodicTimer1CallbackP8kx_timer";

std::string symbol_address(const char *name) {
  const sim::ElfImage elf(kElf);
  const auto s = elf.find_symbol(name);
  return elf.ok() && s ? hex_address(s->addr & ~1u) : "";
}

struct Ending {
  const char *name;
  const char *detach;  // --gdb-detach
  bool breaks;         // a breakpoint first, deleted before the last continue
  bool leaves;         // gdb detaches, and the board runs on alone
};

class ArmCoreDebugEnd : public ArmCoreDebug, public ::testing::WithParamInterface<Ending> {};

// --for holds under gdb: the run ends there, gdb sees the program exit with
// the run's status, and every output ends at that time.
TEST_P(ArmCoreDebugEnd, TheRunEndsAtForAndGdbSeesTheExit) {
  constexpr long long kEnd = 1'200'000'000, kBlock = 100'000;  // ns: the end, and a block's overshoot at most
  const std::string trace = runnertest::scratch(std::string(GetParam().name) + ".jsonl");
  ArmBoard board(GetParam().name, {"--for", "1200ms", "--gdb-detach", GetParam().detach, "--trace", trace});
  auto c = board.attach();
  ASSERT_TRUE(c->connected());
  if (GetParam().breaks) {
    const std::string at = symbol_address(kTimerCallback);
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(c->command("Z0," + at + ",2").value_or(""), "OK");
    EXPECT_EQ(c->command("c").value_or("").substr(0, 3), "T05");
    EXPECT_EQ(c->command("z0," + at + ",2").value_or(""), "OK");
  }
  if (GetParam().leaves) {
    EXPECT_EQ(c->command("D").value_or(""), "OK");
  } else {
    EXPECT_EQ(c->command("c"), "W00");
    EXPECT_TRUE(c->closed_by_server());
  }
  EXPECT_EQ(board.finish(), 0) << board.child().errors();
  const long long end = end_of(trace);
  EXPECT_GE(end, kEnd);
  EXPECT_LT(end, kEnd + kBlock);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmCoreDebugEnd,
                         ::testing::Values(Ending{"Continue", "stop", false, false},
                                           Ending{"BreakDeleteContinue", "stop", true, false},
                                           Ending{"DetachAndRunOn", "run", true, true}),
                         [](const auto &info) { return info.param.name; });

// gdb's reads of device registers are not the firmware's: an unmodelled
// register, SysTick's COUNTFLAG and the ADC's FIFO read at reset change
// neither the run's result nor a byte of its trace.
TEST_F(ArmCoreDebug, DeviceReadsByGdbLeaveTheRunAsItWas) {
  const std::string plain = runnertest::scratch("plain-reads.jsonl"), read = runnertest::scratch("reads.jsonl");
  {
    Child run("blinkrepeat", {"--core", "arm", "--for", "1s", "--quiet", "--trace", plain});
    ASSERT_EQ(run.finish(), 0) << run.errors();
  }
  ArmBoard board("reads", {"--for", "1s", "--trace", read});
  auto c = board.attach();
  ASSERT_TRUE(c->connected());
  for (const char *m : {"m400fe000,8", "me000e010,10", "m40038000,100", "m4000c000,40"})
    EXPECT_NE(c->command(m).value_or("E").substr(0, 1), "E") << m;
  EXPECT_EQ(c->command("c"), "W00");
  EXPECT_EQ(board.finish(), 0) << board.child().errors();
  std::ifstream a(plain), b(read);
  const std::string want((std::istreambuf_iterator<char>(a)), {}), got((std::istreambuf_iterator<char>(b)), {});
  EXPECT_GT(want.size(), 1000u);
  EXPECT_EQ(got, want);
}

// Stopped at a breakpoint, the view shows all the board did before it: the
// banner, and the LED line of the blink just before.
TEST_F(ArmCoreDebug, TheViewShowsAllBeforeAStop) {
  ArmBoard board("view", {}, false);
  auto c = board.attach();
  ASSERT_TRUE(c->connected());
  const std::string at = symbol_address(kTimerCallback);
  ASSERT_FALSE(at.empty());
  EXPECT_EQ(c->command("Z0," + at + ",2").value_or(""), "OK");
  EXPECT_EQ(c->command("c").value_or("").substr(0, 3), "T05");
  EXPECT_TRUE(board.child().wait_for("Blink rate of the LEDs: 1 Hz.\n", 5)) << board.child().output();
  EXPECT_EQ(c->command("s").value_or("").substr(0, 3), "T05");
  EXPECT_EQ(c->command("c").value_or("").substr(0, 3), "T05");  // the next blink
  EXPECT_TRUE(board.child().wait_for("LEDs: On\n", 5)) << board.child().output();
  EXPECT_TRUE(board.child().wait_for("PN1 on ", 5)) << "the LED line of the first blink";
  c->send_raw(RspClient::frame("k"));
}

}  // namespace
