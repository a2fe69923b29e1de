#include "sim/kernel_view/trace_event_writer.h"

#include <cstdio>

namespace sim::kview {

namespace {
constexpr int kTasks = 1, kInterrupts = 2, kObjects = 3;
}

std::string trace_us(Time t) {
  const std::uint64_t ns = to_ns(t);
  char b[32];
  std::snprintf(b, sizeof b, "%llu.%03llu", static_cast<unsigned long long>(ns / 1000),
                static_cast<unsigned long long>(ns % 1000));
  return b;
}

std::string json_string(std::string_view s) {
  std::string j = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      j += '\\';
      j += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      j += b;
    } else {
      j += c;
    }
  }
  return j + "\"";
}

TraceEventWriter::TraceEventWriter(TextOut &out) : out_(out) {
  out_.write("{\"displayTimeUnit\":\"ns\",\"traceEvents\":[\n");
  const char *names[] = {"tasks", "interrupts", "objects"};
  for (int pid = kTasks; pid <= kObjects; ++pid)
    item("{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":" + std::to_string(pid) +
         ",\"tid\":0,\"args\":{\"name\":" + json_string(names[pid - 1]) + "}}");
}

void TraceEventWriter::item(const std::string &json) {
  if (!first_) out_.write(",\n");
  first_ = false;
  out_.write(json);
}

void TraceEventWriter::thread_name(int pid, unsigned tid, std::string_view name) {
  auto &named = pid == kTasks ? named_tasks_ : named_exceptions_;
  if (named[tid]) return;
  named[tid] = true;
  const std::string where = "\"pid\":" + std::to_string(pid) + ",\"tid\":" + std::to_string(tid);
  item("{\"ph\":\"M\",\"name\":\"thread_name\"," + where + ",\"args\":{\"name\":" + json_string(name) + "}}");
  // Tasks in creation order, interrupts by number.
  item("{\"ph\":\"M\",\"name\":\"thread_sort_index\"," + where + ",\"args\":{\"sort_index\":" + std::to_string(tid) +
       "}}");
}

// A call's track: its task's, or its handler's; main before the scheduler
// is task 0.
void TraceEventWriter::caller_track(const KernelEvent &e, int &pid, unsigned &tid) {
  if (e.caller_exception != 0) {
    pid = kInterrupts;
    tid = e.caller_exception;
    thread_name(pid, tid, e.caller_name);
  } else {
    pid = kTasks;
    tid = e.caller_id;
    thread_name(pid, tid, e.caller_id ? e.caller_name : "main");
  }
}

void TraceEventWriter::close_run(Time t, unsigned tid, std::string_view why, std::string_view on) {
  std::string args = "\"stopped\":" + json_string(why);
  if (!on.empty()) args += ",\"on\":" + json_string(on);
  item("{\"ph\":\"X\",\"name\":\"running\",\"pid\":1,\"tid\":" + std::to_string(tid) + ",\"ts\":" +
       trace_us(running_since_) + ",\"dur\":" + trace_us(t - running_since_) + ",\"args\":{" + args + "}}");
}

void TraceEventWriter::event(const KernelEvent &e) {
  if (ended_) return;
  const std::string ts = ",\"ts\":" + trace_us(e.t);
  switch (e.kind) {
    case EventKind::kTaskCreated: thread_name(kTasks, e.task_id, e.name); break;
    case EventKind::kObjectCreated:
      item("{\"ph\":\"i\",\"s\":\"p\",\"name\":\"created\",\"cat\":\"object\",\"pid\":3,\"tid\":0" + ts +
           ",\"args\":{\"object\":" + json_string(e.object_name) + ",\"kind\":" +
           json_string(object_kind_name(e.object_kind)) + ",\"length\":" + std::to_string(e.value) + "}}");
      break;
    case EventKind::kPriority:
      item("{\"ph\":\"i\",\"s\":\"t\",\"name\":\"priority\",\"cat\":\"kernel\",\"pid\":1,\"tid\":" +
           std::to_string(e.task_id) + ts + ",\"args\":{\"priority\":" + std::to_string(e.value) + "}}");
      break;
    case EventKind::kSwitch: {
      thread_name(kTasks, e.task_id, e.name);
      if (e.from_id != 0) close_run(e.t, e.from_id, reason_name(e.reason), e.object_name);
      running_ = e.task_id;
      running_since_ = e.t;
      for (const std::uint32_t id : wake_flows_[e.task_id])
        item("{\"ph\":\"f\",\"bp\":\"e\",\"name\":\"wake\",\"cat\":\"wake\",\"id\":" + std::to_string(id) +
             ",\"pid\":1,\"tid\":" + std::to_string(e.task_id) + ts + "}");
      wake_flows_[e.task_id].clear();
      break;
    }
    case EventKind::kExceptionEnter:
      thread_name(kInterrupts, e.exception, e.name);
      entered_[e.exception] = e.t;
      break;
    case EventKind::kExceptionExit: {
      const Time since = entered_[e.exception];
      item("{\"ph\":\"X\",\"name\":" + json_string(e.name) + ",\"pid\":2,\"tid\":" + std::to_string(e.exception) +
           ",\"ts\":" + trace_us(since) + ",\"dur\":" + trace_us(e.t - since) + ",\"args\":{\"exception\":" +
           std::to_string(e.exception) + ",\"nesting\":" + std::to_string(e.nesting) + "}}");
      break;
    }
    case EventKind::kCall:
    case EventKind::kCallEnd: {
      int pid;
      unsigned tid;
      caller_track(e, pid, tid);
      std::string args = "\"call\":" + std::to_string(e.id);
      if (!e.object_name.empty()) args += ",\"object\":" + json_string(e.object_name);
      if (e.kind == EventKind::kCall) {
        for (const ValueArg &a : value_args(e.call)) {
          args += ',';
          args += json_string(a.name);
          args += ':';
          args += std::to_string(e.args[a.index]);
        }
      } else {
        args += ",\"outcome\":" + json_string(outcome_name(e.outcome));
        if (!returns_handle(e.call)) args += ",\"result\":" + std::to_string(e.value);
      }
      const std::string name = std::string(call_name(e.call)) + (e.kind == EventKind::kCallEnd ? " returns" : "");
      item("{\"ph\":\"i\",\"s\":\"t\",\"name\":" + json_string(name) + ",\"cat\":\"kernel\",\"pid\":" +
           std::to_string(pid) + ",\"tid\":" + std::to_string(tid) + ts + ",\"args\":{" + args + "}}");
      break;
    }
    case EventKind::kWake: {
      // The arrow starts at the call's return, on the caller's track, and
      // ends where the woken task next runs.
      int pid;
      unsigned tid;
      caller_track(e, pid, tid);
      item("{\"ph\":\"s\",\"name\":\"wake\",\"cat\":\"wake\",\"id\":" + std::to_string(e.id) +
           ",\"pid\":" + std::to_string(pid) + ",\"tid\":" + std::to_string(tid) + ts + "}");
      wake_flows_[e.task_id].push_back(e.id);
      break;
    }
    case EventKind::kFill: {
      const bool mutex = e.object_kind == ObjectKind::kMutex || e.object_kind == ObjectKind::kRecursiveMutex;
      const std::string value =
          mutex
              ? std::string("\"held\":") + (e.task_id ? "1" : "0") + ",\"holder\":" + std::to_string(e.task_id)
              : std::string(e.object_kind == ObjectKind::kQueue ? "\"fill\":" : "\"count\":") + std::to_string(e.value);
      item("{\"ph\":\"C\",\"name\":" + json_string(e.object_name) + ",\"pid\":3,\"tid\":0" + ts + ",\"args\":{" +
           value + "}}");
      break;
    }
    case EventKind::kTick:
      item("{\"ph\":\"C\",\"name\":\"tick\",\"pid\":3,\"tid\":0" + ts +
           ",\"args\":{\"count\":" + std::to_string(e.value) + "}}");
      break;
  }
}

void TraceEventWriter::end(Time t) {
  if (ended_) return;
  if (running_ != 0) close_run(t, running_, "end of run", "");
  ended_ = true;
  out_.write("\n]}\n");
}

}  // namespace sim::kview
