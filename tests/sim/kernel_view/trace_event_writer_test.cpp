// The Trace Event writer's times: every start and duration written as
// trace_us() writes it, whatever digits the times before it had (the
// writer keeps the leading digits of the last time). Its calls' events,
// whose text up to the time it makes once for each call and track.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sim/kernel_view/trace_event_writer.h"

namespace {

using namespace sim;
using namespace sim::kview;

KernelEvent handler_event(EventKind kind, Time t) {
  KernelEvent e;
  e.kind = kind;
  e.t = t;
  e.exception = 15;
  e.name = "SysTick";
  e.nesting = 1;
  return e;
}

TEST(TraceEventWriter, TimesAreWrittenExactlyAcrossTheirDigits) {
  // Handler runs (entry, exit) in ns: short and long ones, starts below
  // and above 10 ms, the same hundredth of a second and the next, a run
  // crossing into a new one, and long runs' times.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> runs = {
      {0, 16},
      {999, 1000},
      {9'999'999, 10'000'000},
      {10'000'000, 10'000'016},
      {10'005'000, 10'005'999},
      {10'009'999, 10'010'001},
      {19'999'999'000, 20'000'000'001},
      {20'000'000'002, 20'000'000'003},
      {20'100'000'000, 20'100'020'500},
      {123'456'789'012, 123'456'799'012},
      {9'999'999'999'999, 10'000'000'000'000},
      {5'000, 7'000},
  };
  StringOut out;
  TraceEventWriter w(out);
  std::vector<std::string> expected;
  for (const auto &[entry, exit] : runs) {
    const Time a = from_ns(entry), b = from_ns(exit);
    w.event(handler_event(EventKind::kExceptionEnter, a));
    KernelEvent tick = handler_event(EventKind::kTick, b);
    tick.value = 1;
    w.event(tick);
    w.event(handler_event(EventKind::kExceptionExit, b));
    expected.push_back("\"ts\":" + trace_us(b));                                  // the tick counter
    expected.push_back("\"ts\":" + trace_us(a) + ",\"dur\":" + trace_us(b - a));  // the slice
  }
  w.end(from_ns(10'000'000'000'000));

  // Each line's times: from its start's key to its arguments.
  std::vector<std::string> written;
  for (std::size_t at = out.text.find("\"ts\":"); at != std::string::npos; at = out.text.find("\"ts\":", at + 1))
    written.push_back(out.text.substr(at, out.text.find(",\"args\"", at) - at));
  EXPECT_EQ(written, expected);
  EXPECT_EQ(trace_us(from_ns(10'005'000)), "10005.000");  // the reference itself
}

KernelEvent call_event(EventKind kind, KernelCall call, unsigned task_id, unsigned exception, Time t,
                       const std::array<std::uint64_t, kMaxCallArgs> &args) {
  KernelEvent e;
  e.kind = kind;
  e.call = call;
  e.t = t;
  e.id = 7;
  e.caller_id = task_id;
  e.caller_exception = exception;
  e.caller_name = exception ? "Handler" : "Sender";
  e.object_name = "q";
  e.args = args;
  return e;
}

TEST(TraceEventWriter, CallsAreWrittenOnTheirCallersTracks) {
  // One call from a task and from a handler whose numbers are the same,
  // its return, and another call from the same task; values of one digit
  // and more, and a negative result.
  const std::array<std::uint64_t, kMaxCallArgs> send{0x100, 0x200, 10, 0}, delay{5};
  const std::string name(call_name(KernelCall::kQueueSend));
  StringOut out;
  TraceEventWriter w(out);
  w.event(call_event(EventKind::kCall, KernelCall::kQueueSend, 15, 0, from_ns(1000), send));
  w.event(call_event(EventKind::kCall, KernelCall::kQueueSend, 0, 15, from_ns(2000), send));
  KernelEvent end = call_event(EventKind::kCallEnd, KernelCall::kQueueSend, 15, 0, from_ns(3000), send);
  end.value = -12;
  end.outcome = Outcome::kFailed;
  w.event(end);
  w.event(call_event(EventKind::kCall, KernelCall::kDelay, 15, 0, from_ns(4000), delay));
  w.event(call_event(EventKind::kCall, KernelCall::kQueueSend, 15, 0, from_ns(5000), send));
  w.end(from_ns(6000));

  std::vector<std::string> instants;
  for (std::size_t at = out.text.find("{\"ph\":\"i\""); at != std::string::npos;
       at = out.text.find("{\"ph\":\"i\"", at + 1))
    instants.push_back(out.text.substr(at, out.text.find('\n', at) - at));
  const std::string head = "{\"ph\":\"i\",\"s\":\"t\",\"name\":\"";
  const std::vector<std::string> expected = {
      head + name + "\",\"cat\":\"kernel\",\"pid\":1,\"tid\":15,\"ts\":1.000," +
          "\"args\":{\"call\":7,\"object\":\"q\",\"wait\":10,\"position\":0}},",
      head + name + "\",\"cat\":\"kernel\",\"pid\":2,\"tid\":15,\"ts\":2.000," +
          "\"args\":{\"call\":7,\"object\":\"q\",\"wait\":10,\"position\":0}},",
      head + name + " returns\",\"cat\":\"kernel\",\"pid\":1,\"tid\":15,\"ts\":3.000," +
          "\"args\":{\"call\":7,\"object\":\"q\",\"outcome\":\"" + std::string(outcome_name(Outcome::kFailed)) +
          "\",\"result\":-12}},",
      head + std::string(call_name(KernelCall::kDelay)) + "\",\"cat\":\"kernel\",\"pid\":1,\"tid\":15,\"ts\":4.000," +
          "\"args\":{\"call\":7,\"object\":\"q\",\"ticks\":5}},",
      head + name + "\",\"cat\":\"kernel\",\"pid\":1,\"tid\":15,\"ts\":5.000," +
          "\"args\":{\"call\":7,\"object\":\"q\",\"wait\":10,\"position\":0}}",
  };
  EXPECT_EQ(instants, expected);
}

}  // namespace
