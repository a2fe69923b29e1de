// The kernel's story as a Trace Event file (the JSON object form that
// Perfetto's viewer and chrome://tracing open):
//   - process 1 "tasks": a thread per task (its creation number), with a
//     complete slice ("X") for each time it ran, its args saying why it
//     stopped and on what;
//   - process 2 "interrupts": a thread per exception number, a slice per
//     handler run, with its nesting and whether it tail-chained;
//   - instant events ("i") for the kernel calls, on the caller's thread,
//     with their value arguments, and for their returns, with the outcome;
//   - flow arrows ("s" to "f") from a call that woke a task to the start
//     of that task's next run;
//   - counters ("C") in process 3 "objects": each queue's fill, each
//     semaphore's count, each mutex's holder count, and the tick.
// Times are microseconds with three decimals: the virtual nanosecond kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/kernel_view/kernel_events.h"
#include "sim/kernel_view/line_buffer.h"
#include "sim/kernel_view/text_out.h"

namespace sim::kview {

class TraceEventWriter : public KernelSink {
 public:
  explicit TraceEventWriter(TextOut &out);
  void event(const KernelEvent &e) override;
  void end(Time t) override;

 private:
  // One event's JSON, built in line_ and written whole.
  void next_line();
  void begin(const char *ph);
  template <std::size_t N>
  void key(const char (&k)[N]) {
    line_ += ",\"";
    line_ += std::string_view(k, N - 1);
    line_ += "\":";
  }
  void num(std::int64_t v);
  void str(std::string_view v);
  // A literal of this file, or a name of the view's own tables: no
  // character to escape, so none looked for.
  void plain(std::string_view v) {
    line_ += '"';
    line_ += v;
    line_ += '"';
  }
  template <std::size_t N>
  void str(const char (&v)[N]) {
    plain(std::string_view(v, N - 1));
  }
  void us(Time t);
  void track(int pid, unsigned tid);
  void track_ts(int pid, unsigned tid);
  void done();
  void slice(std::string_view name, int pid, unsigned tid, Time since, Time t);
  void instant(const char *scope, std::string_view name, const char *cat, int pid, unsigned tid, Time t);
  void counter(std::string_view name, Time t);
  void flow(const char *ph, std::uint32_t id, int pid, unsigned tid, Time t);
  const std::string &call_head(KernelCall call, bool end, int pid, unsigned tid);
  void call(const KernelEvent &e);
  void thread_name(int pid, unsigned tid, std::string_view name);
  void name_thread(int pid, unsigned tid, std::string_view name);
  void caller_track(const KernelEvent &e, int &pid, unsigned &tid);
  void close_run(Time t, unsigned tid, std::string_view why, std::string_view on);
  void handler_run(const KernelEvent &e);

  struct HandlerText {
    std::string name;
    std::string head;  // up to the start's value
    std::string args;  // from the duration's end to the nesting's value
  };

  TextOut &out_;
  LineBuffer line_;
  bool first_ = true;
  bool ended_ = false;
  std::vector<bool> named_tasks_, named_exceptions_;  // by task id, exception number
  // Text made once: by pid and tid, ",\"pid\":P,\"tid\":T,\"ts\":"; by call,
  // return or not, and caller's track, the call's event up to its time.
  std::vector<std::string> track_ts_[3];
  std::vector<std::vector<std::string>> call_heads_;
  unsigned running_ = 0;  // the task id on the processor
  Time running_since_ = 0;
  std::vector<Time> entered_;                    // by exception number: its entry
  std::vector<HandlerText> handler_text_;        // by exception number
  std::uint64_t last_high_ = ~std::uint64_t{0};  // of the last time written: its whole us / 10000
  char high_digits_[24];                         // its digits
  unsigned high_bytes_ = 0;
  std::vector<std::vector<std::uint32_t>> wake_flows_;  // by task id: flows that end at its next run
};

// "1234.567": microseconds of a time, the nanoseconds kept.
std::string trace_us(Time t);
void append_trace_us(std::string &out, Time t);
// A JSON string with its quotes.
std::string json_string(std::string_view s);
void append_json_string(std::string &out, std::string_view s);

}  // namespace sim::kview
