// The page's server: it serves the page, the board and the stream, and
// nothing else; an input request that is malformed, too large, of the
// wrong type, or names what the board does not have is refused with a 4xx
// and queues nothing; a good one queues exactly its input.
#include "sim/web/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace sim;
using namespace sim::web;

// The tests below lean on these values: SW3 is unknown because only SW1 and SW2 are listed, and
// four analog inputs make 0 to 3 valid and 4 the first one refused. Changing them means changing
// the tables and the expected JSON too.
BoardDescription two_buttons() {
  BoardDescription b;
  b.image = "pressflag";
  b.board = "kx5810-eval";
  b.led_pins = b.led_names = {"PN1", "PN0"};
  b.buttons = {"SW1", "SW2"};
  b.analog_inputs = 4;
  b.chart_pins = {"PN1", "PN0", "PL4"};
  return b;
}

class Served : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 lets the system pick a free port, so the client can only be made after the start,
    // from the port the server reports.
    ASSERT_TRUE(server.start(0, error)) << error;
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
  }
  EventBuffer events{100};
  InputQueue inputs;
  // Declared after the buffer and the queue it is built on, so it is destroyed before them; the
  // client, declared last, goes first.
  WebServer server{two_buttons(), events, inputs};
  std::unique_ptr<httplib::Client> client;
};

struct Refused {
  const char *path, *type, *body;
  int status;
};

// The statuses separate kinds of refusal: 400 for a body of the wrong shape, with a field missing,
// extra or of the wrong type; 422 for a well-formed body whose value is not accepted; 415 for the
// content type; 404 for the path. Some rows sit just past a limit: 3.301 V is refused here, while
// 3.3 V is queued in the test of good inputs.
const Refused kRefused[] = {
    {"/button", "application/json", "{", 400},
    {"/button", "application/json", "[]", 400},
    {"/button", "application/json", "", 400},
    {"/button", "application/json", R"({"button":"SW1"})", 400},
    {"/button", "application/json", R"({"button":"SW1","pressed":1})", 400},
    {"/button", "application/json", R"({"button":7,"pressed":true})", 400},
    {"/button", "application/json", R"({"button":"SW1","pressed":true,"hold":5})", 400},
    {"/button", "application/json", R"({"button":"SW3","pressed":true})", 422},
    {"/button", "text/plain", R"({"button":"SW1","pressed":true})", 415},
    {"/ain", "application/json", R"({"input":4,"volts":1})", 422},
    {"/ain", "application/json", R"({"input":-1,"volts":1})", 422},
    {"/ain", "application/json", R"({"input":0,"volts":3.301})", 422},
    {"/ain", "application/json", R"({"input":0,"volts":-0.001})", 422},
    // As on the command line, where "-0" is no voltage.
    {"/ain", "application/json", R"({"input":0,"volts":-0.0})", 422},
    {"/ain", "application/json", R"({"input":0.5,"volts":1})", 400},
    {"/ain", "application/json", R"({"input":0,"volts":"1"})", 400},
    {"/control", "application/json", R"({"action":"explode"})", 422},
    {"/control", "application/json", R"({"action":"speed","speed":3})", 422},
    {"/control", "application/json", R"({"action":"speed"})", 400},
    {"/control", "application/json", R"({"action":"pause","now":true})", 400},
    {"/control", "application/json", R"({"act":"pause"})", 400},
    {"/nowhere", "application/json", R"({"action":"pause"})", 404},
};

TEST_F(Served, RefusesEveryBadInputWithA4xxAndQueuesNothing) {
  for (const Refused &r : kRefused) {
    const auto res = client->Post(r.path, r.body, r.type);
    // Fatal, because the lines after it dereference the result, which is empty when no response
    // came.
    ASSERT_TRUE(res) << r.path << " " << r.body;
    EXPECT_EQ(res->status, r.status) << r.path << " " << r.body << ": " << res->body;
    // Taken after each request, so that an input queued by mistake is reported with the row that
    // caused it.
    EXPECT_TRUE(inputs.take().empty()) << r.path << " " << r.body;
  }
}

TEST_F(Served, RefusesABodyTooLargeUnread) {
  // A good request, padded past the limit.
  const std::string body = R"({"button":"SW1","pressed":true})" + std::string(4096, ' ');
  // The body is 31 bytes of valid JSON and 4096 spaces, 4127 in all. Trailing spaces are legal
  // JSON, so only the size can be the reason for refusing it.
  const auto res = client->Post("/button", body, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_TRUE(inputs.take().empty());
}

TEST_F(Served, QueuesEachGoodInputAsItCame) {
  const char *bodies[][2] = {{"/button", R"({"button":"SW2","pressed":true})"},
                             {"/ain", R"({"input":3,"volts":3.3})"},
                             {"/ain", R"({"input":0,"volts":0})"},
                             {"/control", R"({"action":"speed","speed":"max"})"},
                             {"/control", R"({"action":"speed","speed":10})"},
                             {"/control", R"({"action":"pause"})"},
                             {"/control", R"({"action":"reset"})"},
                             {"/button", R"({"button":"SW2","pressed":false})"}};
  for (const auto &b : bodies) {
    // The charset parameter is there on purpose: a check that compared the whole header with
    // "application/json" would refuse these requests.
    const auto res = client->Post(b[0], b[1], "application/json; charset=utf-8");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204) << b[1] << ": " << res->body;
  }
  const auto got = inputs.take();
  // Must stop the test on a mismatch, as the checks below index up to got[7]. Each std::get also
  // checks the kind of input, since it throws if the entry holds another one.
  ASSERT_EQ(got.size(), 8u);
  const auto &b0 = std::get<ButtonInput>(got[0]);
  EXPECT_EQ(b0.button, "SW2");
  EXPECT_TRUE(b0.pressed);
  EXPECT_EQ(std::get<AnalogInputSet>(got[1]).input, 3u);
  EXPECT_DOUBLE_EQ(std::get<AnalogInputSet>(got[1]).signal.volts(), 3.3);
  EXPECT_DOUBLE_EQ(std::get<AnalogInputSet>(got[2]).signal.volts(), 0.0);
  // A speed of "max" is queued as factor 0, while a number such as 10 is queued as itself.
  EXPECT_EQ(std::get<SpeedInput>(got[3]).factor, 0u);
  EXPECT_EQ(std::get<SpeedInput>(got[4]).factor, 10u);
  EXPECT_EQ(std::get<RunControl>(got[5]), RunControl::kPause);
  EXPECT_EQ(std::get<RunControl>(got[6]), RunControl::kReset);
  EXPECT_FALSE(std::get<ButtonInput>(got[7]).pressed);
}

// A page of another site must ask before it may post JSON here; the answer
// grants nothing, so its browser never sends the input.
TEST_F(Served, GrantsNoCrossOriginPreflight) {
  for (const char *path : {"/button", "/ain", "/control", "/events"}) {
    const auto res =
        client->Options(path, {{"Origin", "http://elsewhere.example"}, {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(res) << path;
    EXPECT_GE(res->status, 400) << path;
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << path;
  }
}

TEST_F(Served, ServesThePageAndTheBoardAndNothingElse) {
  for (const char *path : {"/", "/board.css", "/board.js", "/board", "/favicon.ico", "/favicon.svg"}) {
    const auto res = client->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_FALSE(res->body.empty()) << path;
  }
  EXPECT_NE(client->Get("/")->body.find("/board.js"), std::string::npos);
  const auto board = client->Get("/board");
  // Keys count from 1 in the order of the board's buttons. The comparison is on exact text, so
  // field order and spacing in the JSON matter.
  EXPECT_NE(board->body.find(R"("buttons":[{"button":"SW1","key":"1"},{"button":"SW2","key":"2"}])"), std::string::npos)
      << board->body;
  EXPECT_NE(board->body.find(R"("chart_pins":["PN1","PN0","PL4"])"), std::string::npos) << board->body;
  for (const char *path : {"/index.htm", "/../CMakeLists.txt", "/sim/web/page/board.js", "/etc/passwd", "/board/x"}) {
    const auto res = client->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

// The board thread's part: a slice's events, then the stream published,
// every few milliseconds, as the runner does.
class Board {
 public:
  // The thread is started in the constructor's body, when all members exist, because its loop uses
  // the stream, the mutex and the stop flag at once.
  Board(EventBuffer &events) : stream(events, {"PN1"}, 0) {
    thread = std::thread([this] {
      while (!stop) {
        {
          // Held only in this inner block, so that the lock is free during the sleep and a slice
          // can get in.
          std::lock_guard lock(mutex);
          stream.publish({now, 1, 1.0, false, false});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~Board() {
    // Must come before the join, which would otherwise wait for a loop that never ends.
    stop = true;
    thread.join();
  }
  template <class F>
  void slice(F f) {
    // Keeps the thread from publishing halfway through f's events. The mutex is not recursive, so
    // f must not call slice itself.
    std::lock_guard lock(mutex);
    f(stream);
  }
  EventStream stream;
  Time now = 0;
  std::mutex mutex;
  std::atomic<bool> stop{false};
  std::thread thread;
};

// A page that connects late starts from a snapshot, not from the events
// that made it, and then gets each new event in order.
TEST_F(Served, StreamsASnapshotFirstThenOnlyNewEventsInOrder) {
  Board board(events);
  board.slice([](EventStream &s) {
    s.pin_changed(from_us(5), "PN1", 1);
    for (int n = 0; n < 50; ++n) s.uart_byte(from_us(6), 0, 'o');
  });
  // About four of the thread's 5 ms rounds, so that the events above are published before the page
  // connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string got;
  bool sent_new = false;
  // The callback gets the stream in pieces that may split an event, so it searches all the text so
  // far. Returning false ends the request, here once byte 75, the 'K', has arrived.
  client->Get("/events", [&](const char *data, std::size_t size) {
    got.append(data, size);
    // The snapshot's text stays in got, so without the flag each later piece would send the new
    // events again.
    if (!sent_new && got.find("event: snapshot") != std::string::npos) {
      sent_new = true;
      board.slice([](EventStream &s) {
        s.pin_changed(from_us(7), "PN1", 0);
        s.uart_byte(from_us(9), 0, 'K');
      });
    }
    return got.find(R"("byte":75)") == std::string::npos;
  });
  const auto snapshot = got.find("event: snapshot\ndata: {\"t\":");
  // Times are sent in nanoseconds: from_us(7) appears as 7000.
  const auto first = got.find(R"(data: {"t":7000,"ev":"pin","pin":"PN1","level":0})");
  const auto second = got.find(R"({"t":9000,"ev":"uart","port":0,"byte":75})");
  // These checks come before the comparisons because npos is the largest value, and a missing
  // event would otherwise pass as coming last.
  ASSERT_NE(snapshot, std::string::npos) << got;
  ASSERT_NE(first, std::string::npos) << got;
  ASSERT_NE(second, std::string::npos) << got;
  EXPECT_LT(snapshot, first);
  EXPECT_LT(first, second);
  EXPECT_NE(got.find(R"("pins":{"PN1":[5000,1]})"), std::string::npos) << got;
  EXPECT_NE(got.find(R"("lines":[")" + std::string(50, 'o') + R"("])"), std::string::npos) << got;
  // 111 is 'o': those bytes belong to the snapshot's line of text, and an event for one as well
  // would deliver it twice.
  EXPECT_EQ(got.find(R"("ev":"uart","port":0,"byte":111)"), std::string::npos) << "an event from before the snapshot";
  EXPECT_NE(got.find("event: status\ndata: {\"t\":"), std::string::npos) << got;
}

TEST(WebServerPort, ATakenPortIsRefusedWithAReason) {
  EventBuffer events{10};
  InputQueue inputs;
  WebServer first(two_buttons(), events, inputs), second(two_buttons(), events, inputs);
  std::string error;
  ASSERT_TRUE(first.start(0, error)) << error;
  // The first server is still running and holds the port that the system gave it.
  EXPECT_FALSE(second.start(first.port(), error));
  EXPECT_NE(error.find(std::to_string(first.port())), std::string::npos) << error;
}

}  // namespace
