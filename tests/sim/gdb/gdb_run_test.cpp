// The debug server running the fake target over a real TCP connection:
// breakpoints, stepping, interrupting a run, the run's end, and what happens
// when the client leaves or a second one comes.
#include <gtest/gtest.h>

#include "sim/gdb/packet.h"
#include "sim/gdb/registers.h"
#include "tests/sim/gdb/fake_target.h"
#include "tests/sim/gdb/gdb_server_fixture.h"
#include "tests/sim/gdb/rsp_client.h"
#include "tests/sim/gdb/served.h"

namespace {

using kxtest::eventually;
using kxtest::FakeTarget;
using kxtest::GdbServerTest;
using kxtest::RspClient;
using kxtest::Served;
using sim::gdb::GdbServer;
using sim::gdb::word_hex;

// Numbers in the packets are hex without a prefix, so Z0,240,2 plants a breakpoint at 0x240. T05
// is the stop reply for signal 5, SIGTRAP.
TEST_F(GdbServerTest, BreakpointsStopAContinueWhereTheyAre) {
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(c.command("Z0,240,2"), "OK");
  EXPECT_EQ(target.breakpoints.count(0x240), 1u);
  EXPECT_EQ(c.command("c"), "T05thread:1;");
  EXPECT_EQ(target.pc(), 0x240u);
  EXPECT_EQ(c.command("Z1,250,2"), "OK");
  EXPECT_EQ(c.command("vCont;c"), "T05thread:1;");
  EXPECT_EQ(target.pc(), 0x250u);
  EXPECT_EQ(c.command("z0,240,2"), "OK");
  EXPECT_EQ(c.command("z1,250,2"), "OK");
  EXPECT_TRUE(target.breakpoints.empty());
  // A software and a hardware breakpoint at one address: removing one
  // leaves the other.
  EXPECT_EQ(c.command("Z0,260,2"), "OK");
  // The target's set holds 0x260 once however often it is inserted, and a single erase takes it
  // out. Passing each z packet straight on would lose the second breakpoint, so the count must
  // still be 1 after the z0.
  EXPECT_EQ(c.command("Z1,260,2"), "OK");
  EXPECT_EQ(c.command("z0,260,2"), "OK");
  EXPECT_EQ(target.breakpoints.count(0x260), 1u);
  EXPECT_EQ(c.command("z1,260,2"), "OK");
  EXPECT_TRUE(target.breakpoints.empty());
  // Continuing at an address.
  EXPECT_EQ(c.command("Z0,280,2"), "OK");
  EXPECT_EQ(c.command("c260"), "T05thread:1;");
  EXPECT_EQ(target.pc(), 0x280u);
  EXPECT_EQ(c.command("C05;270"), "T05thread:1;") << "with a signal, as gdb passes one on";
  EXPECT_EQ(target.pc(), 0x280u);
}

TEST_F(GdbServerTest, CtrlCInterruptsARunningTarget) {
  Served served(target);
  RspClient c(served.port());
  // The frames go out raw because the acknowledgement comes when the run starts and the stop reply
  // when it ends, and the two are read apart.
  for (const char *run : {"c", "vCont;c:1", "vCont;C02"}) {
    c.send_raw(RspClient::frame(run));
    EXPECT_EQ(c.byte(), '+');
    EXPECT_FALSE(c.packet(200)) << run << ": stopped by itself";
    // The count is atomic and can be read during the run. The registers are a plain array, so the
    // PC is looked at while the target is stopped.
    const unsigned steps = target.steps;
    EXPECT_TRUE(eventually([&] { return target.steps > steps; })) << "it runs";
    // The interrupt is a bare 0x03 byte outside any packet frame, and the stop it causes is
    // reported as signal 2, SIGINT.
    c.send_raw("\x03");
    EXPECT_EQ(c.packet(), "T02thread:1;") << run;
  }
  // A 0x03 while stopped is no command.
  c.send_raw("\x03");
  EXPECT_EQ(c.command("?"), "T02thread:1;");
}

TEST_F(GdbServerTest, StepMovesOneInstruction) {
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(c.command("s"), "T05thread:1;");
  EXPECT_EQ(target.pc(), 0x202u);
  EXPECT_EQ(c.command("vCont;s:1"), "T05thread:1;");
  EXPECT_EQ(target.pc(), 0x206u) << "past the 32-bit instruction";
  // The leftmost action that fits a thread counts, so thread 1 steps and the trailing c does not
  // set it running.
  EXPECT_EQ(c.command("vCont;s:1;c"), "T05thread:1;") << "a step for one thread, a continue for the rest";
  EXPECT_EQ(target.pc(), 0x208u);
  // The PC is set to 0x20A before the step; the instruction there has four bytes, which gives
  // 0x20E.
  EXPECT_EQ(c.command("s20a"), "T05thread:1;");
  EXPECT_EQ(target.pc(), 0x20Eu);
  EXPECT_EQ(c.command("S05"), "T05thread:1;");
  EXPECT_EQ(target.pc(), 0x210u);
  EXPECT_EQ(target.steps, 5u);
  EXPECT_EQ(target.resumes, 0u);
}

TEST_F(GdbServerTest, TargetStandsStillWhileStopped) {
  Served served(target);
  RspClient c(served.port());
  for (const char *q : {"qSupported", "?", "g", "p0", "m200,10", "qfThreadInfo", "qC", "Z0,230,2", "Hg0", "qAttached"})
    ASSERT_TRUE(c.command(q)) << q;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(target.steps, 0u);
  // resume() counts itself before it looks at the halt address or the end, so even a run that
  // moved nothing would show here.
  EXPECT_EQ(target.resumes, 0u);
  EXPECT_EQ(target.pc(), 0x200u);
}

TEST_F(GdbServerTest, DetachLeavesTheBoardStoppedForTheNextClient) {
  Served served(target);
  {
    RspClient c(served.port());
    EXPECT_EQ(c.command("Z0,240,2"), "OK");
    EXPECT_EQ(c.command("s"), "T05thread:1;");
    EXPECT_EQ(c.command("D"), "OK");
    // The breakpoint set is read once the server has closed the connection, so the server has to
    // clear it before it closes.
    EXPECT_TRUE(c.closed_by_server());
  }
  EXPECT_TRUE(target.breakpoints.empty()) << "the client's breakpoints go with it";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(target.resumes, 0u);
  RspClient next(served.port());
  EXPECT_EQ(next.command("?"), "T05thread:1;");
  EXPECT_EQ(next.command("pf"), word_hex(0x202));
}

TEST_F(GdbServerTest, DetachLetsTheBoardRunOnWhenAskedUntilTheNextClient) {
  GdbServer::Settings s;
  s.run_on_when_left = true;
  Served served(target, s);
  {
    RspClient c(served.port());
    EXPECT_EQ(c.command("D"), "OK");
  }
  EXPECT_TRUE(eventually([&] { return target.steps > 1000; })) << "it runs on";
  RspClient next(served.port());
  EXPECT_EQ(next.command("?"), "T02thread:1;") << "stopped for the new client";
  const unsigned steps = target.steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(target.steps, steps) << "and it stays stopped";
}

TEST_F(GdbServerTest, DroppedConnectionIsLikeADetach) {
  {
    Served served(target);
    {
      RspClient c(served.port());
      EXPECT_EQ(c.command("Z0,400,2"), "OK");  // never reached
      c.send_raw(RspClient::frame("c"));
      EXPECT_EQ(c.byte(), '+');
      EXPECT_TRUE(eventually([&] { return target.steps > 100; }));
    }  // hangs up while the target runs
    RspClient next(served.port());
    EXPECT_EQ(next.command("?"), "T02thread:1;") << "the board stopped when the client dropped";
    // The client never removed its breakpoint at 0x400, so an empty set means that the server took
    // it out at the drop.
    EXPECT_TRUE(target.breakpoints.empty());
    const unsigned steps = target.steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(target.steps, steps);
  }
  GdbServer::Settings s;
  s.run_on_when_left = true;
  Served served(target, s);
  {
    RspClient c(served.port());
    c.send_raw(RspClient::frame("c"));
    EXPECT_EQ(c.byte(), '+');
  }
  // steps still holds the count from the first half, so the run is measured from here and not from
  // zero.
  const unsigned steps = target.steps;
  EXPECT_TRUE(eventually([&] { return target.steps > steps + 1000; })) << "it runs on without the client";
  RspClient next(served.port());
  EXPECT_EQ(next.command("?"), "T02thread:1;");
}

// A second client, while the first holds the board stopped or runs it, is
// told at once why it cannot attach and let go; the first goes on as it was,
// and once it leaves the next one is served.
TEST_F(GdbServerTest, ASecondClientIsRefusedAtOnceAndTheFirstGoesOn) {
  Served served(target);
  RspClient first(served.port());
  EXPECT_EQ(first.command("?"), "T05thread:1;");
  // Each call opens a connection of its own and wants both the reason and the close; without a
  // reply it returns false and does not wait for the close.
  const auto refused = [&] {
    RspClient second(served.port());
    const auto reply = second.command("qSupported:multiprocess+");
    EXPECT_EQ(reply, "E.another gdb is attached to this board; one at a time");
    return reply && second.closed_by_server(1000);
  };
  EXPECT_TRUE(refused()) << "while stopped";
  EXPECT_EQ(first.command("pf"), word_hex(0x200));
  first.send_raw(RspClient::frame("c"));
  EXPECT_EQ(first.byte(), '+');
  EXPECT_TRUE(refused()) << "while running";
  const unsigned steps = target.steps;
  EXPECT_TRUE(eventually([&] { return target.steps > steps + 100; })) << "the first's run goes on";
  first.send_raw("\x03");
  EXPECT_EQ(first.packet(), "T02thread:1;");
  EXPECT_EQ(first.command("D"), "OK");
  RspClient next(served.port());
  EXPECT_EQ(next.command("?"), "T02thread:1;");
}

// At the run's end the client sees the program exit with the run's status
// (W), from a continue or a step, attached or not, and the serving ends.
TEST_F(GdbServerTest, TheRunsEndIsAnExitWithTheRunsStatus) {
  // step() reports the end when steps has reached it, so with an end of 0 the first step moves
  // nothing. A continue checks before each instruction and ends after exactly 500.
  const struct {
    const char *run;
    sim::Time end;  // in steps
  } cases[] = {{"c", 500}, {"vCont;c", 500}, {"s", 0}, {"vCont;s:1", 0}};
  for (const auto &[run, end] : cases) {
    // steps and end are set while no server runs on the target, as end is a plain field. The PC
    // carries on from the case before, which the counts do not depend on.
    target.steps = 0;
    target.end = end;
    GdbServer::Settings s;
    s.exit_status = [] { return 4; };
    Served served(target, s);
    RspClient c(served.port());
    EXPECT_EQ(c.command(run), "W04") << run;
    EXPECT_EQ(target.steps, target.end) << run << ": the run stopped at its end";
    EXPECT_EQ(served.ending(), GdbServer::End::kEnded) << run;
    EXPECT_TRUE(c.closed_by_server());
  }
  // Running on without a client.
  target.steps = 0;
  target.end = 5000;
  GdbServer::Settings s;
  s.run_on_when_left = true;
  Served served(target, s);
  {
    RspClient c(served.port());
    EXPECT_EQ(c.command("D"), "OK");
  }
  EXPECT_EQ(served.ending(), GdbServer::End::kEnded);
  EXPECT_EQ(target.steps, 5000u);
}

// Every stop is told, so that the run's view can catch up with the board.
TEST_F(GdbServerTest, EveryStopIsTold) {
  // The counter is declared before the server so that it outlives the callback that refers to it,
  // and it is atomic because the callback may run on another thread than the test.
  std::atomic<int> stops{0};
  GdbServer::Settings s;
  s.stopped = [&] { ++stops; };
  Served served(target, s);
  RspClient c(served.port());
  EXPECT_EQ(c.command("?"), "T05thread:1;");
  EXPECT_EQ(stops, 0) << "a query is no stop";
  EXPECT_EQ(c.command("s"), "T05thread:1;");
  // The count is read right after the stop reply, so stopped must be called before the reply is
  // sent.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(c.command("Z0,240,2"), "OK");
  EXPECT_EQ(c.command("c"), "T05thread:1;");
  EXPECT_EQ(stops, 2);
  // The loop would come back to 0x240 and stop there; with the breakpoint gone, the interrupt is
  // what ends the run.
  EXPECT_EQ(c.command("z0,240,2"), "OK");
  c.send_raw(RspClient::frame("c"));
  EXPECT_EQ(c.byte(), '+');
  c.send_raw("\x03");
  EXPECT_EQ(c.packet(), "T02thread:1;");
  EXPECT_EQ(stops, 3);
}

TEST_F(GdbServerTest, KillEndsTheServing) {
  for (const char *kill : {"k", "vKill;1"}) {
    Served served(target);
    RspClient c(served.port());
    // k has no reply in the protocol, so the frame goes out raw and the result of the serving is
    // checked instead.
    c.send_raw(RspClient::frame(kill));
    EXPECT_EQ(served.ending(), GdbServer::End::kKilled) << kill;
  }
}

TEST_F(GdbServerTest, HaltedTargetStopsWithAbortAndCanStillBeRead) {
  target.halt_at = 0x220;
  Served served(target);
  RspClient c(served.port());
  // The halt is reported as signal 6, SIGABRT. The second continue gets the same reply because
  // resume() looks at the halt address before it moves.
  EXPECT_EQ(c.command("c"), "T06thread:1;");
  EXPECT_EQ(target.pc(), 0x220u);
  EXPECT_EQ(c.command("pf"), word_hex(0x220));
  EXPECT_EQ(c.command("m200,2"), "0020");
  EXPECT_EQ(c.command("c"), "T06thread:1;") << "and it stays halted";
}

TEST_F(GdbServerTest, RunningOnWithoutClientEndsWhenTheFirmwareHalts) {
  target.halt_at = 0x2F0;
  GdbServer::Settings s;
  s.run_on_when_left = true;
  Served served(target, s);
  RspClient c(served.port());
  EXPECT_EQ(c.command("D"), "OK");
  // With a client, a halt is a stop it can look into; with none left, it ends the serving.
  EXPECT_EQ(served.ending(), GdbServer::End::kHalted);
}

TEST_F(GdbServerTest, AbandonEndsTheServingWhileWaitingAndWhileRunning) {
  {
    Served served(target);
    served.abandon();
    EXPECT_EQ(served.ending(), GdbServer::End::kAbandoned);
  }
  Served served(target);
  RspClient c(served.port());
  c.send_raw(RspClient::frame("c"));
  EXPECT_TRUE(eventually([&] { return target.steps > 100; }));
  served.abandon();
  EXPECT_EQ(served.ending(), GdbServer::End::kAbandoned);
}

TEST(GdbServerListen, APortInUseIsRefusedWithTheReason) {
  FakeTarget target;
  kxtest::fill_fake_program(target);
  GdbServer first(target, {});
  std::string error;
  ASSERT_TRUE(first.listen(error)) << error;
  GdbServer::Settings s;
  s.port = first.port();
  GdbServer second(target, s);
  EXPECT_FALSE(second.listen(error));
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(first.port())), std::string::npos) << error;
  // A server that could not listen reports kFailed from serve() instead of waiting for a client.
  EXPECT_EQ(second.serve(), GdbServer::End::kFailed);
}

}  // namespace
