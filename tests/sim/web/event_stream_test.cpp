// The page's event stream: the trace's JSON shape, a fast pin thinned to
// what the page can draw with every sent change a real one and the last
// level always sent, slow pins and other events whole, and a bounded
// buffer that a late reader skips through.
#include "sim/web/event_stream.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace sim;
using namespace sim::web;

std::vector<nlohmann::json> everything(EventBuffer &buffer, std::uint64_t &next) {
  std::vector<std::string> lines;
  std::string status;
  buffer.read(next, lines, status, 1'000'000, std::chrono::milliseconds(0));
  std::vector<nlohmann::json> events;
  for (const std::string &l : lines) events.push_back(nlohmann::json::parse(l));
  return events;
}

TEST(EventStream, ThinsAFastPinToRealChangesEndingAtItsLevelAndKeepsSlowOnesWhole) {
  EventBuffer buffer(100'000);
  const Time gap = from_ms(1);
  EventStream stream(buffer, {"PL4", "PN1"}, gap);
  EXPECT_TRUE(stream.watches_pin("PL4"));
  EXPECT_FALSE(stream.watches_pin("PA1"));
  // PL4 toggles every 10 us for 10 ms (1001 changes, ending high); PN1
  // changes twice; PA1 is not followed.
  auto level_at = [](Time t) { return static_cast<int>((to_ns(t) / 10'000) % 2 == 0); };
  for (Time t = 0; t <= from_ms(10); t += from_us(10)) {
    stream.pin_changed(t, "PL4", level_at(t));
    if (t == from_ms(3) || t == from_us(3010)) stream.pin_changed(t, "PN1", t == from_ms(3));
    stream.pin_changed(t, "PA1", 1);
  }
  stream.uart_byte(from_ms(4), 0, 'K');
  stream.publish({from_ms(10), 1, false, false});

  std::uint64_t next = 0;
  const auto events = everything(buffer, next);
  std::vector<nlohmann::json> pl4, pn1;
  int uart = 0;
  for (const auto &e : events) {
    if (e["ev"] == "pin" && e["pin"] == "PL4") pl4.push_back(e);
    if (e["ev"] == "pin" && e["pin"] == "PN1") pn1.push_back(e);
    if (e["ev"] == "pin") {
      EXPECT_NE(e["pin"], "PA1");
    }
    if (e["ev"] == "uart") {
      ++uart;
      EXPECT_EQ(e["byte"], 'K');
    }
  }
  // At most two changes a gap, and then the last.
  EXPECT_LE(pl4.size(), 2 * 10 + 2u);
  EXPECT_GE(pl4.size(), 10u);
  std::uint64_t last = 0;
  for (const auto &e : pl4) {
    const std::uint64_t t = e["t"];
    EXPECT_LE(last, t);
    last = t;
    EXPECT_EQ(e["level"], level_at(from_ns(t))) << "sent a level PL4 did not have at " << t;
  }
  EXPECT_EQ(pl4.back()["t"], to_ns(from_ms(10)));
  EXPECT_EQ(pl4.back()["level"], level_at(from_ms(10)));
  // PN1's two changes are 10 us apart, less than the gap: the later level
  // still goes out at its own time.
  ASSERT_EQ(pn1.size(), 2u);
  EXPECT_EQ(pn1[0]["t"], to_ns(from_ms(3)));
  EXPECT_EQ(pn1[0]["level"], 1);
  EXPECT_EQ(pn1[1]["t"], to_ns(from_us(3010)));
  EXPECT_EQ(pn1[1]["level"], 0);
  EXPECT_EQ(uart, 1);
}

TEST(EventStream, CarriesTheTraceShapeOfEveryKindOfEvent) {
  EventBuffer buffer(100);
  EventStream stream(buffer, {"PN1"}, from_ms(1));
  stream.pin_changed(from_us(1), "PN1", 1);
  stream.uart_byte(from_us(2), 0, 80);
  stream.button(from_us(3), "SW1", 1);
  stream.analog_input(from_us(4), 2, 1.2);
  stream.diagnostic(from_us(5), "a \"quoted\" line");
  stream.stopped(from_us(6), "FaultISR");
  stream.end(from_us(7));
  stream.publish({from_us(7), 10, true, true});
  std::vector<std::string> lines;
  std::string status;
  std::uint64_t next = 0;
  buffer.read(next, lines, status, 100, std::chrono::milliseconds(0));
  const std::vector<std::string> expected{R"({"t":1000,"ev":"pin","pin":"PN1","level":1})",
                                          R"({"t":2000,"ev":"uart","port":0,"byte":80})",
                                          R"({"t":3000,"ev":"press","button":"SW1","level":1})",
                                          R"({"t":4000,"ev":"ain","input":2,"volts":1.2})",
                                          R"({"t":5000,"ev":"diag","text":"a \"quoted\" line"})",
                                          R"({"t":6000,"ev":"halt","where":"FaultISR"})",
                                          R"({"t":7000,"ev":"end"})"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(status, R"({"t":7000,"speed":10,"paused":true,"halted":true})");
}

TEST(EventBuffer, AReaderBehindTheKeptLinesSkipsToTheOldest) {
  EventBuffer buffer(3);
  std::vector<std::string> lines{"a", "b", "c", "d", "e"};
  buffer.append(lines, "{}");
  std::uint64_t next = 0;
  std::vector<std::string> got;
  std::string status;
  EXPECT_TRUE(buffer.read(next, got, status, 10, std::chrono::milliseconds(0)));
  EXPECT_EQ(got, (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(next, 5u);
  got.clear();
  buffer.close();
  EXPECT_FALSE(buffer.read(next, got, status, 10, std::chrono::milliseconds(1000)));
  EXPECT_TRUE(got.empty());
}

}  // namespace
