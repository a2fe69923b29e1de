// The debug server over a real TCP connection against a fake target: the
// framing, the registers and memory, breakpoints, stepping, interrupting a
// run, errors that leave the session going, and what happens when the
// client leaves.
#include <gtest/gtest.h>

#include "sim/gdb/packet.h"
#include "sim/gdb/registers.h"
#include "tests/sim/gdb/fake_target.h"
#include "tests/sim/gdb/rsp_client.h"
#include "tests/sim/gdb/served.h"

namespace {

using kxtest::eventually;
using kxtest::FakeTarget;
using kxtest::RspClient;
using kxtest::Served;
using sim::gdb::GdbServer;
using sim::gdb::word_hex;

class GdbServerTest : public ::testing::Test {
 protected:
  GdbServerTest() { kxtest::fill_fake_program(target); }
  FakeTarget target;
};

// The value of an attribute in an XML element's text.
std::string attribute(const std::string &element, const std::string &name) {
  const auto at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const auto start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}

TEST_F(GdbServerTest, ListensOnTheLoopbackAddressOnly) {
  Served served(target);
  RspClient local(served.port());
  EXPECT_TRUE(local.connected());
  // Another address of this machine (all of 127/8 is local): a server bound
  // to every address would take this connection.
  RspClient other(served.port(), "127.0.0.2");
  EXPECT_FALSE(other.connected());
}

TEST_F(GdbServerTest, AcknowledgesGoodPacketsAndAsksAgainForBadChecksums) {
  Served served(target);
  RspClient c(served.port());
  c.send_raw("$?#00");
  EXPECT_EQ(c.byte(), '-');
  EXPECT_EQ(c.command("?"), "T05thread:1;");
  // A reply the client did not get right is sent again.
  c.send_raw("-");
  EXPECT_EQ(c.packet(), "T05thread:1;");
}

TEST_F(GdbServerTest, NoAckModeStopsTheAcknowledgements) {
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(c.command("QStartNoAckMode"), "OK");
  c.acks(false);
  for (const char *q : {"?", "g", "m200,2"}) {
    c.send_raw(RspClient::frame(q));
    EXPECT_EQ(c.byte(), '$') << q << ": no '+' before the reply";
    std::optional<char> b;
    while ((b = c.byte()) && *b != '#') {
    }
    EXPECT_TRUE(c.byte() && c.byte()) << "the checksum";
  }
}

TEST_F(GdbServerTest, SupportedFeaturesGiveThePacketSize) {
  Served served(target);
  RspClient c(served.port());
  const auto r = c.command("qSupported:multiprocess+;xmlRegisters=arm");
  ASSERT_TRUE(r);
  EXPECT_NE(r->find("PacketSize=1000"), std::string::npos) << *r;
  for (const char *f : {"qXfer:features:read+", "qXfer:threads:read+", "QStartNoAckMode+"})
    EXPECT_NE(r->find(f), std::string::npos) << f << " in " << *r;
}

// The whole target description, read in chunks as gdb does.
std::string read_target_xml(RspClient &c, unsigned chunk) {
  std::string xml;
  for (;;) {
    char req[80];
    std::snprintf(req, sizeof req, "qXfer:features:read:target.xml:%zx,%x", xml.size(), chunk);
    const auto r = c.command(req);
    if (!r || r->empty() || ((*r)[0] != 'm' && (*r)[0] != 'l')) return "reply: " + r.value_or("none");
    const auto data = sim::gdb::unescape_binary(r->substr(1));
    xml.append(data->begin(), data->end());
    if ((*r)[0] == 'l') return xml;
  }
}

TEST_F(GdbServerTest, TargetDescriptionHasTheMProfileAndFloatingPointRegistersInOrder) {
  Served served(target);
  RspClient c(served.port());
  const std::string xml = read_target_xml(c, 0x7F);
  EXPECT_EQ(xml, read_target_xml(c, 0x1000)) << "chunks make the same document";
  for (const char *feature : {"org.gnu.gdb.arm.m-profile", "org.gnu.gdb.arm.vfp", "org.gnu.gdb.arm.m-system"})
    EXPECT_NE(xml.find(std::string("<feature name=\"") + feature + "\">"), std::string::npos) << feature;
  std::vector<std::string> names;
  unsigned bits = 0;
  for (auto at = xml.find("<reg "); at != std::string::npos; at = xml.find("<reg ", at + 1)) {
    const std::string element = xml.substr(at, xml.find("/>", at) - at);
    EXPECT_EQ(attribute(element, "regnum"), std::to_string(names.size())) << "numbered in order";
    names.push_back(attribute(element, "name"));
    bits += std::stoul("0" + attribute(element, "bitsize"));
  }
  std::vector<std::string> want = {"r0",   "r1",  "r2",  "r3",      "r4",      "r5",        "r6",     "r7",
                                   "r8",   "r9",  "r10", "r11",     "r12",     "sp",        "lr",     "pc",
                                   "xpsr", "msp", "psp", "primask", "basepri", "faultmask", "control"};
  for (int d = 0; d < 16; ++d) want.push_back("d" + std::to_string(d));
  want.push_back("fpscr");
  EXPECT_EQ(names, want);
  const auto g = c.command("g");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->size(), bits / 4) << "the g packet carries every described register";
}

TEST_F(GdbServerTest, RegistersReadAsTheTargetHoldsThem) {
  for (unsigned n = 0; n < 56; ++n) target.regs[n] = 0x11000000u + n * 0x10101u;
  Served served(target);
  RspClient c(served.port());
  const auto g = c.command("g");
  ASSERT_TRUE(g);
  std::string want;
  for (unsigned n = 0; n <= 22; ++n) want += word_hex(target.regs[n]);
  for (unsigned s = 23; s <= 54; ++s) want += word_hex(target.regs[s]);  // d<i>: s<2i>, then s<2i+1>
  want += word_hex(target.regs[55]);
  EXPECT_EQ(*g, want);
  struct Case {
    unsigned gdb;
    std::string value;
  } cases[] = {{0, word_hex(target.regs[0])},
               {13, word_hex(target.regs[13])},
               {15, word_hex(target.regs[15])},
               {16, word_hex(target.regs[16])},
               {18, word_hex(target.regs[18])},
               {22, word_hex(target.regs[22])},
               {23, word_hex(target.regs[23]) + word_hex(target.regs[24])},
               {38, word_hex(target.regs[53]) + word_hex(target.regs[54])},
               {39, word_hex(target.regs[55])}};
  for (const Case &k : cases) {
    char req[16];
    std::snprintf(req, sizeof req, "p%x", k.gdb);
    EXPECT_EQ(c.command(req), k.value) << req;
  }
}

TEST_F(GdbServerTest, RegisterWritesReachTheTarget) {
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(c.command("P3=" + word_hex(0xCAFE0003)), "OK");
  EXPECT_EQ(c.command("Pf=" + word_hex(0x00000240)), "OK");
  EXPECT_EQ(c.command("P18=" + word_hex(0x3F800000) + word_hex(0x40000000)), "OK");  // d1
  EXPECT_EQ(c.command("P27=" + word_hex(0x03000000)), "OK");                         // fpscr
  EXPECT_EQ(target.regs[3], 0xCAFE0003u);
  EXPECT_EQ(target.regs[15], 0x240u);
  EXPECT_EQ(target.regs[25], 0x3F800000u);  // s2
  EXPECT_EQ(target.regs[26], 0x40000000u);  // s3
  EXPECT_EQ(target.regs[55], 0x03000000u);
  // G: every register at once.
  auto g = c.command("g");
  ASSERT_TRUE(g);
  g->replace(8 * 7, 8, word_hex(0x77777777));                    // r7
  g->replace(8 * 23 + 8 * 2 * 15 + 8, 8, word_hex(0x31313131));  // the high word of d15: s31
  EXPECT_EQ(c.command("G" + *g), "OK");
  EXPECT_EQ(target.regs[7], 0x77777777u);
  EXPECT_EQ(target.regs[54], 0x31313131u);
  EXPECT_EQ(target.regs[3], 0xCAFE0003u);
}

TEST_F(GdbServerTest, MemoryReadsAndWritesWithTextAndBinaryData) {
  Served served(target);
  RspClient c(served.port());
  EXPECT_EQ(c.command("M20000100,4:0a0b0c0d"), "OK");
  EXPECT_EQ(target.word(0x20000100), 0x0D0C0B0Au);
  EXPECT_EQ(c.command("m20000100,4"), "0a0b0c0d");
  // Binary: the bytes the framing uses travel escaped.
  const std::string raw = std::string("\x23\x24\x7D\x2A\x03\x00\x41", 7);
  std::string escaped;
  for (char b : raw) {
    if (b == '#' || b == '$' || b == '}' || b == '*')
      escaped += std::string("}") + static_cast<char>(b ^ 0x20);
    else
      escaped += b;
  }
  EXPECT_EQ(c.command("X20000200,7:" + escaped), "OK");
  EXPECT_EQ(c.command("m20000200,7"), sim::gdb::to_hex(raw));
  EXPECT_EQ(c.command("X20000200,0:"), "OK") << "the probe gdb sends for binary writes";
  // Memory the target does not have.
  EXPECT_EQ(c.command("m40000000,4").value_or("")[0], 'E');
  EXPECT_EQ(c.command("M40000000,4:00000000").value_or("")[0], 'E');
  EXPECT_EQ(c.command("X40000000,1:a").value_or("")[0], 'E');
  // A read that runs past the end of a region gives what can be read.
  target.set_word(0xFFF8, 0x44332211);
  const auto partial = c.command("mfff8,20");
  ASSERT_TRUE(partial);
  EXPECT_GE(partial->size(), 2u);
  EXPECT_LT(partial->size(), 0x40u);
  EXPECT_EQ(std::string("11223344").substr(0, std::min<std::size_t>(8, partial->size())),
            partial->substr(0, std::min<std::size_t>(8, partial->size())));
}

TEST_F(GdbServerTest, MalformedPacketsGetAnErrorAndTheSessionGoesOn) {
  Served served(target);
  RspClient c(served.port());
  for (const char *bad : {"m",
                          "mzz,4",
                          "m100",
                          "m100,",
                          "m100,zz",
                          "M100,4:001122",
                          "M100,2:zz00",
                          "M100,2",
                          "X100,4:ab",
                          "X100,2:}",
                          "P",
                          "P99=00000000",
                          "P0=1234",
                          "P0=zzzzzzzz",
                          "p",
                          "pzz",
                          "p99",
                          "Z0,zz,2",
                          "Z0,100",
                          "Z0",
                          "Hgzz",
                          "Hx1",
                          "H",
                          "T",
                          "Tzz",
                          "czz",
                          "sq",
                          "C0",
                          "Szz;100",
                          "vCont;q",
                          "vCont;",
                          "vCont;c:zz",
                          "qThreadExtraInfo,zz",
                          "qXfer:features:read:target.xml:zz",
                          "qXfer:features:read:target.xml",
                          "qXfer:features:read:target.xml:1000000,10",
                          "qXfer:features:read:nosuch.xml:0,10",
                          "G00",
                          "Hg77"}) {
    const auto r = c.command(bad);
    ASSERT_TRUE(r) << bad << ": no reply";
    EXPECT_EQ(r->substr(0, 1), "E") << bad << " got '" << *r << "'";
  }
  // Packets the server does not serve get the empty reply.
  for (const char *unknown : {"Qfoo", "qFoo", "Z2,20000000,4", "z3,20000000,4", "!", "vFoo", "xyz"})
    EXPECT_EQ(c.command(unknown), "") << unknown;
  EXPECT_EQ(c.command("?"), "T05thread:1;");
  EXPECT_EQ(target.resumes, 0u);
  EXPECT_EQ(target.steps, 0u);
}

TEST_F(GdbServerTest, OversizedPacketGetsAnErrorAndTheSessionGoesOn) {
  Served served(target);
  RspClient c(served.port());
  const std::string huge = "M20000000,1000:" + std::string(2 * 0x1000, 'a');
  EXPECT_EQ(c.command(huge), "E02");
  EXPECT_EQ(target.word(0x20000000), 0u) << "nothing of it written";
  // Far beyond any buffer, with a wrong checksum: asked again, not stored.
  c.send_raw("$" + std::string(1 << 20, 'x') + "#01");  // the sum is 00
  EXPECT_EQ(c.byte(), '-');
  EXPECT_EQ(c.command("m20000000,4"), "00000000");
}

TEST_F(GdbServerTest, DollarSignStartsThePacketAnew) {
  Served served(target);
  RspClient c(served.port());
  c.send_raw("junk+$m100,");  // given up half-way
  EXPECT_EQ(c.command("?"), "T05thread:1;");
}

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
  for (const char *run : {"c", "vCont;c:1", "vCont;C02"}) {
    c.send_raw(RspClient::frame(run));
    EXPECT_EQ(c.byte(), '+');
    EXPECT_FALSE(c.packet(200)) << run << ": stopped by itself";
    const unsigned steps = target.steps;
    EXPECT_TRUE(eventually([&] { return target.steps > steps; })) << "it runs";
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
  EXPECT_EQ(c.command("vCont;s:1;c"), "T05thread:1;") << "a step for one thread, a continue for the rest";
  EXPECT_EQ(target.pc(), 0x208u);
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
  const struct {
    const char *run;
    sim::Time end;  // in steps
  } cases[] = {{"c", 500}, {"vCont;c", 500}, {"s", 0}, {"vCont;s:1", 0}};
  for (const auto &[run, end] : cases) {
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
  std::atomic<int> stops{0};
  GdbServer::Settings s;
  s.stopped = [&] { ++stops; };
  Served served(target, s);
  RspClient c(served.port());
  EXPECT_EQ(c.command("?"), "T05thread:1;");
  EXPECT_EQ(stops, 0) << "a query is no stop";
  EXPECT_EQ(c.command("s"), "T05thread:1;");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(c.command("Z0,240,2"), "OK");
  EXPECT_EQ(c.command("c"), "T05thread:1;");
  EXPECT_EQ(stops, 2);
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
    c.send_raw(RspClient::frame(kill));
    EXPECT_EQ(served.ending(), GdbServer::End::kKilled) << kill;
  }
}

TEST_F(GdbServerTest, HaltedTargetStopsWithAbortAndCanStillBeRead) {
  target.halt_at = 0x220;
  Served served(target);
  RspClient c(served.port());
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
  EXPECT_EQ(second.serve(), GdbServer::End::kFailed);
}

}  // namespace
