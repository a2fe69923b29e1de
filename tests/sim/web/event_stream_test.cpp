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

// A reader there from the start, when the board's state was empty.
EventBuffer::Cursor from_the_start() {
  EventBuffer::Cursor c;
  c.started = true;
  return c;
}

std::vector<nlohmann::json> everything(EventBuffer &buffer, EventBuffer::Cursor &cursor) {
  EventBuffer::Batch batch;
  buffer.read(cursor, batch, 1'000'000, std::chrono::milliseconds(0));
  std::vector<nlohmann::json> events;
  for (const std::string &l : batch.lines) events.push_back(nlohmann::json::parse(l));
  return events;
}

constexpr auto kNoWait = std::chrono::milliseconds(0);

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
  stream.publish({from_ms(10), 1, 1.0, false, false});

  auto cursor = from_the_start();
  const auto events = everything(buffer, cursor);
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
  stream.publish({from_us(7), 10, 9.5, true, true});
  auto cursor = from_the_start();
  EventBuffer::Batch batch;
  buffer.read(cursor, batch, 100, kNoWait);
  const auto &lines = batch.lines;
  const std::vector<std::string> expected{R"({"t":1000,"ev":"pin","pin":"PN1","level":1})",
                                          R"({"t":2000,"ev":"uart","port":0,"byte":80})",
                                          R"({"t":3000,"ev":"press","button":"SW1","level":1})",
                                          R"({"t":4000,"ev":"ain","input":2,"volts":1.2})",
                                          R"({"t":5000,"ev":"diag","text":"a \"quoted\" line"})",
                                          R"({"t":6000,"ev":"halt","where":"FaultISR"})",
                                          R"({"t":7000,"ev":"end"})"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(batch.status, R"({"t":7000,"speed":10,"rate":9.5,"paused":true,"halted":true})");
}

// A page that connects late: the snapshot gives it the board as it is
// (a pin set at the start, the console's screen, the inputs, the trouble),
// small however long the run; then only what comes after.
TEST(EventStream, ALateReaderStartsFromASnapshotThenTakesOnlyNewEvents) {
  EventBuffer buffer(1'000'000);
  EventStream stream(buffer, {"PN1", "PL4"}, from_ms(1));
  stream.pin_changed(from_us(5), "PN1", 1);
  stream.analog_input(from_us(6), 0, 1.2);
  stream.button(from_us(7), "SW2", 1);
  stream.diagnostic(from_us(8), "first");
  stream.diagnostic(from_us(9), "second");
  stream.diagnostic(from_us(10), "third");
  // Ten seconds of a console sending all it can: 115,200 characters.
  const std::string line = "AIN0 = 1.20V  AIN1 = 0.00V  AIN2 = 0.00V  AIN3 = 3.30V\r\n";
  Time t = from_ms(1);
  for (int n = 0; n < 2000; ++n)
    for (char c : line) stream.uart_byte(t += from_us(87), 0, static_cast<std::uint8_t>(c));
  for (char c : std::string("AIN0 = 1.")) stream.uart_byte(t += from_us(87), 0, static_cast<std::uint8_t>(c));
  stream.publish({t, 1, 1.0, false, false});

  EventBuffer::Cursor late;
  EventBuffer::Batch batch;
  EXPECT_TRUE(buffer.read(late, batch, 4096, kNoWait));
  EXPECT_TRUE(batch.snapshot.empty()) << "a snapshot made before the reader asked";
  EXPECT_TRUE(batch.lines.empty()) << "lines before a snapshot";
  EXPECT_TRUE(buffer.snapshot_wanted());
  stream.publish({t, 1, 1.0, false, false});
  EXPECT_FALSE(buffer.snapshot_wanted());
  EXPECT_TRUE(buffer.read(late, batch, 4096, kNoWait));
  ASSERT_FALSE(batch.snapshot.empty());
  EXPECT_LT(batch.snapshot.size(), 100'000u);
  EXPECT_TRUE(batch.lines.empty());
  const auto snap = nlohmann::json::parse(batch.snapshot);
  EXPECT_EQ(snap["t"], to_ns(t));
  EXPECT_EQ(snap["pins"], nlohmann::json::parse(R"({"PN1":[5000,1]})"));
  const auto &screen = snap["console"]["lines"];
  ASSERT_EQ(screen.size(), ConsoleScreen::kLines);
  EXPECT_EQ(screen[998], line.substr(0, line.size() - 2));
  EXPECT_EQ(screen[999], "AIN0 = 1.");
  EXPECT_EQ(snap["console"]["col"], 9);
  EXPECT_EQ(snap["buttons"], nlohmann::json::parse(R"({"SW2":1})"));
  EXPECT_EQ(snap["ain"], nlohmann::json::parse(R"({"0":1.2})"));
  EXPECT_EQ(snap["diag"], nlohmann::json::parse(R"({"t":8000,"text":"first","more":2})"));
  EXPECT_TRUE(snap["halt"].is_null());
  EXPECT_EQ(snap["status"]["t"], to_ns(t));

  stream.pin_changed(t + from_ms(5), "PN1", 0);
  stream.publish({t + from_ms(5), 1, 1.0, false, false});
  batch = {};
  EXPECT_TRUE(buffer.read(late, batch, 4096, kNoWait));
  EXPECT_TRUE(batch.snapshot.empty());
  ASSERT_EQ(batch.lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(batch.lines[0])["level"], 0);
}

TEST(EventStream, CarriesTheSnapshotPartsOfOtherViewsUnderTheirKeys) {
  EventBuffer buffer(100);
  EventStream stream(buffer, {}, from_ms(1));
  int asked = 0;
  stream.add_snapshot_part("kernel", [&] {
    ++asked;
    return std::string(R"({"tasks":["IDLE"]})");
  });
  stream.publish({});
  EXPECT_EQ(asked, 0) << "a snapshot nobody asked for";
  EventBuffer::Cursor c;
  EventBuffer::Batch batch;
  buffer.read(c, batch, 10, kNoWait);
  stream.publish({});
  buffer.read(c, batch, 10, kNoWait);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(nlohmann::json::parse(batch.snapshot)["kernel"]["tasks"][0], "IDLE");
}

// A byte that is not ASCII shows as the character of its code, and the
// snapshot stays valid JSON.
TEST(EventStream, SnapshotsAConsoleOfAnyBytes) {
  EventBuffer buffer(100);
  EventStream stream(buffer, {}, from_ms(1));
  for (const int byte : {0xB0, 0x43, 0xFF, 0x01}) stream.uart_byte(0, 0, static_cast<std::uint8_t>(byte));
  const auto snap = nlohmann::json::parse(stream.snapshot({}));
  EXPECT_EQ(snap["console"]["lines"][0], "\u00b0C\u00ff\u0001");
}

struct ScreenCase {
  const char *name;
  std::string bytes;
  std::vector<std::string> lines;
  std::size_t col;
};

TEST(ConsoleScreen, ShowsWhatATerminalShows) {
  const std::string wide(ConsoleScreen::kColumns, 'x');
  const ScreenCase cases[] = {
      {"a return writes over", "12345\rab", {"ab345"}, 2},
      {"a line feed starts a line", "ab\ncd\r\n", {"ab", "cd", ""}, 0},
      {"a long line wraps", wide + "yz", {wide, "yz"}, 2},
      {"a full line wraps only when written", wide + "\r\n", {wide, ""}, 0},
  };
  for (const ScreenCase &c : cases) {
    ConsoleScreen screen;
    for (const char b : c.bytes) screen.feed(static_cast<std::uint8_t>(b));
    EXPECT_EQ(std::vector<std::string>(screen.lines().begin(), screen.lines().end()), c.lines) << c.name;
    EXPECT_EQ(screen.column(), c.col) << c.name;
  }
  ConsoleScreen screen;
  for (std::size_t n = 0; n < 3 * ConsoleScreen::kLines; ++n) screen.feed('\n');
  EXPECT_EQ(screen.lines().size(), ConsoleScreen::kLines);
}

// A reader so far behind that its lines are gone starts again from a new
// snapshot rather than from a gap.
TEST(EventBuffer, AReaderBehindTheKeptLinesStartsAgainFromASnapshot) {
  EventBuffer buffer(3);
  EventStream stream(buffer, {"PN1"}, 0);
  auto reader = from_the_start();
  for (int n = 1; n <= 5; ++n) stream.pin_changed(from_us(n), "PN1", n % 2);
  stream.publish({});
  EventBuffer::Batch batch;
  EXPECT_TRUE(buffer.read(reader, batch, 10, kNoWait));
  EXPECT_TRUE(batch.lines.empty());
  stream.publish({from_us(5), 1, 0, false, false});
  EXPECT_TRUE(buffer.read(reader, batch, 10, kNoWait));
  EXPECT_EQ(nlohmann::json::parse(batch.snapshot)["pins"]["PN1"], nlohmann::json::parse("[5000,1]"));
  EXPECT_EQ(reader.next, 5u);
}

// The run's end: a reader takes what is left, then is told it is over;
// one that comes after gets the last state.
TEST(EventBuffer, AfterTheEndReadersTakeWhatIsLeftAndTheLastState) {
  EventBuffer buffer(100);
  EventStream stream(buffer, {"PN1"}, 0);
  auto reader = from_the_start();
  stream.pin_changed(from_us(1), "PN1", 1);
  stream.end(from_us(2));
  RunStatus last{from_us(2), 1, 0, false, false};
  last.ended = true;
  last.exit_status = 4;
  stream.publish_last(last);
  EventBuffer::Batch batch;
  EXPECT_FALSE(buffer.read(reader, batch, 100, std::chrono::milliseconds(1000)));
  EXPECT_EQ(batch.lines.size(), 2u);
  EXPECT_EQ(batch.status, R"({"t":2000,"speed":1,"rate":0.0,"paused":false,"halted":false,"ended":true,"exit":4})");
  EventBuffer::Cursor late;
  batch = {};
  EXPECT_FALSE(buffer.read(late, batch, 100, std::chrono::milliseconds(1000)));
  EXPECT_EQ(nlohmann::json::parse(batch.snapshot)["pins"]["PN1"], nlohmann::json::parse("[1000,1]"));
  EXPECT_TRUE(batch.lines.empty());
}

}  // namespace
