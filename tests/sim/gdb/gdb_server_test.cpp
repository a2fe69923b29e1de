// The debug server over a real TCP connection against a fake target: the
// framing, the registers and memory, and errors that leave the session
// going (running the target: gdb_run_test.cpp).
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

// The value of an attribute in an XML element's text.
std::string attribute(const std::string &element, const std::string &name) {
  // The space in the pattern keeps a name from matching the tail of a longer one, such as num in
  // regnum. For regnum="7" the match starts at the space before it, and 6 letters plus 3 for the
  // space, equals sign and quote lead to the 7. A missing attribute gives an empty string.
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
  // The OK itself still goes by the old rule, so the client stops its acknowledgements after it
  // has read it.
  c.acks(false);
  for (const char *q : {"?", "g", "m200,2"}) {
    c.send_raw(RspClient::frame(q));
    EXPECT_EQ(c.byte(), '$') << q << ": no '+' before the reply";
    std::optional<char> b;
    // The reply is read byte by byte up to the #, or until no byte comes. The two checksum digits
    // must be read too, or the next round would find one of them where it wants the $.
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
  // Each request starts at the count of bytes held so far, and a reply begins with m when more
  // follows or l for the last part. Anything else ends the loop and comes back as text in place of
  // the document.
  std::string xml;
  for (;;) {
    char req[80];
    std::snprintf(req, sizeof req, "qXfer:features:read:target.xml:%zx,%x", xml.size(), chunk);
    const auto r = c.command(req);
    if (!r || r->empty() || ((*r)[0] != 'm' && (*r)[0] != 'l')) return "reply: " + r.value_or("none");
    // Offsets count the bytes of the document, so escapes must be undone before the data is
    // appended; otherwise xml.size() would run ahead of the server's position.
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
  // Four bits make a hex digit: 23 words, 16 doublewords and fpscr come to 1792 bits, or 448
  // digits.
  EXPECT_EQ(g->size(), bits / 4) << "the g packet carries every described register";
}

TEST_F(GdbServerTest, RegistersReadAsTheTargetHoldsThem) {
  // Each register gets a value of its own, with its number in the three low bytes: register 1
  // holds 0x11010101 and 55 holds 0x11373737. Two registers swapped would show.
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
  // gdb counts each d register once while the target counts its two s halves, so the numbers part
  // after 23: d15 is 38 for gdb, and 23 + 2 * 15 = 53 and the 54 after it in regs.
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
  // Register numbers are hex: 18 is 24, which is d1, and lands in regs 25 and 26, low word first.
  // 27 is 39, fpscr, kept in regs 55.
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
  // The offset counts hex digits: 184 for the 23 words, 240 for d0 to d14, and 8 for the low half
  // of d15, which gives 432.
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
    // An escape is a } and then the byte with bit 5 flipped: # (0x23) becomes } and 0x03. The
    // plain 0x03 in the data is sent as it is, and inside a packet it must not count as an
    // interrupt.
    if (b == '#' || b == '$' || b == '}' || b == '*')
      escaped += std::string("}") + static_cast<char>(b ^ 0x20);
    else
      escaped += b;
  }
  // The length counts the bytes after unescaping: 7, though 11 are sent.
  EXPECT_EQ(c.command("X20000200,7:" + escaped), "OK");
  EXPECT_EQ(c.command("m20000200,7"), sim::gdb::to_hex(raw));
  EXPECT_EQ(c.command("X20000200,0:"), "OK") << "the probe gdb sends for binary writes";
  // Memory the target does not have.
  EXPECT_EQ(c.command("m40000000,4").value_or("")[0], 'E');
  EXPECT_EQ(c.command("M40000000,4:00000000").value_or("")[0], 'E');
  EXPECT_EQ(c.command("X40000000,1:a").value_or("")[0], 'E');
  // A read that runs past the end of a region gives what can be read.
  target.set_word(0xFFF8, 0x44332211);
  // The fake target refuses a read as a whole when a part of it lies outside the region, so the
  // server must come down to a shorter one to get these bytes.
  const auto partial = c.command("mfff8,20");
  ASSERT_TRUE(partial);
  EXPECT_GE(partial->size(), 2u);
  EXPECT_LT(partial->size(), 0x40u);
  // 0x44332211 lies in memory as 11 22 33 44. The comparison covers as many digits as came back,
  // at most these eight.
  EXPECT_EQ(std::string("11223344").substr(0, std::min<std::size_t>(8, partial->size())),
            partial->substr(0, std::min<std::size_t>(8, partial->size())));
}

TEST_F(GdbServerTest, MalformedPacketsGetAnErrorAndTheSessionGoesOn) {
  Served served(target);
  RspClient c(served.port());
  // Some of these are cut short or have bad digits; others have the right form but wrong contents:
  // M100,4 carries three bytes, P99 is past the last register, 27 in hex, and the offset 1000000
  // is past the end of the document.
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
  // The list has broken continue and step packets such as czz and sq, and none of them may move
  // the target.
  EXPECT_EQ(target.resumes, 0u);
  EXPECT_EQ(target.steps, 0u);
}

TEST_F(GdbServerTest, OversizedPacketGetsAnErrorAndTheSessionGoesOn) {
  Served served(target);
  RspClient c(served.port());
  const std::string huge = "M20000000,1000:" + std::string(2 * 0x1000, 'a');
  // The 8192 digits of data alone are twice the packet size of 0x1000 that the server gives. The
  // checksum is right, so the answer is an error and not a request to send it again.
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
  // The $ of this command drops the unfinished m100, before it. Were it taken as data, the ? would
  // become part of the read request.
  EXPECT_EQ(c.command("?"), "T05thread:1;");
}

}  // namespace
