/*
 * Turns kernel events into trace-event JSON text, one object per line, written to a TextOut as the
 * events arrive. The constructor opens the array and names three processes, event() appends lines,
 * and end() closes the array, after which further events are dropped. Events are assembled in the
 * shared buffer line_, so a second one can't be started before the first is written. Slices are
 * written when they finish: a switch or an exception exit supplies the end, while running_since_
 * and entered_ hold the start. Text that repeats for a track, call or handler is built once and
 * then copied.
 */
#include "sim/kernel_view/trace_event_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace sim::kview {

namespace {
// These ids are more than labels: track_ts() indexes by pid - 1, the constructor's name list
// follows this order, and the tick line has the objects' id written into its text.
constexpr int kTasks = 1, kInterrupts = 2, kObjects = 3;

// "1234.567" at out, which has 28 bytes at least; returns the end.
char *format_us(char *out, Time t) {
  const std::uint64_t ns = to_ns(t);
  char *end = std::to_chars(out, out + 24, ns / 1000).ptr;
  // The fraction keeps its leading zeros: 1005 ns is "1" and then ".005", where printing 5
  // unpadded would read as half a microsecond.
  const unsigned frac = static_cast<unsigned>(ns % 1000);
  end[0] = '.';
  end[1] = static_cast<char>('0' + frac / 100);
  end[2] = static_cast<char>('0' + frac / 10 % 10);
  end[3] = static_cast<char>('0' + frac % 10);
  return end + 4;
}
}  // namespace

void append_trace_us(std::string &out, Time t) {
  char b[32];
  // The text has no terminating zero; its length comes from the end pointer that format_us
  // returns.
  out.append(b, format_us(b, t));
}

std::string trace_us(Time t) {
  std::string s;
  append_trace_us(s, t);
  return s;
}

void append_json_string(std::string &out, std::string_view s) {
  // Without the cast, a platform with signed char would see UTF-8 bytes as negative and escape
  // them as control characters. With it they pass through unchanged.
  const auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
  out += '"';
  while (!s.empty()) {
    // The run that needs no escape, appended whole.
    const auto run = static_cast<std::size_t>(std::find_if_not(s.begin(), s.end(), plain) - s.begin());
    out.append(s.substr(0, run));
    // When nothing is left to escape, s[run] would lie past the end.
    if (run == s.size()) break;
    const char c = s[run];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    }
    s.remove_prefix(run + 1);
  }
  out += '"';
}

std::string json_string(std::string_view s) {
  std::string j;
  append_json_string(j, s);
  return j;
}

// The separator goes in front of each line but the first, since JSON allows no comma after the
// last element and the writer can't know which line that will be. Call it once for each line
// written; whatever line_ held is lost.
void TraceEventWriter::next_line() {
  line_.clear();
  if (!first_) line_ += ",\n";
  first_ = false;
}

void TraceEventWriter::begin(const char *ph) {
  next_line();
  line_ += "{\"ph\":\"";
  line_ += ph;
  line_ += '"';
}

void TraceEventWriter::num(std::int64_t v) {
  if (v >= 0 && v < 10) {  // most counts, flags and nestings
    line_ += static_cast<char>('0' + v);
    return;
  }
  // The longest 64-bit value takes 20 characters with its sign, so 24 are enough.
  char *at = line_.room(24);
  line_.commit(static_cast<std::size_t>(std::to_chars(at, at + 24, v).ptr - at));
}

void TraceEventWriter::str(std::string_view v) {
  // Names seldom hold a character to escape: those are copied whole.
  const auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
  if (!std::all_of(v.begin(), v.end(), plain)) {
    std::string escaped;
    append_json_string(escaped, v);
    // append_json_string has already added the quotes.
    line_ += std::string_view(escaped);
    return;
  }
  line_ += '"';
  line_ += v;
  line_ += '"';
}

// As format_us. The times of one line and the next mostly share the
// digits above their last four whole microseconds (a hundredth of a
// second): those are kept from the last; the rest come in pairs.
void TraceEventWriter::us(Time t) {
  // The two digits of n start at 2 * n: 37 is found at offset 74. One copy thus gives a pair with
  // its leading zero.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const std::uint64_t ns = to_ns(t);
  const std::uint64_t whole = ns / 1000;
  // Space for the whole high-digit buffer, then four low digits, the point and three decimals.
  char *at = line_.room(sizeof high_digits_ + 8);
  char *const start = at;
  // Below 10000 there are no high digits, and the number must not be padded: 42 is written "42",
  // not "0042".
  if (whole < 10000) {
    at = std::to_chars(at, at + 4, whole).ptr;
  } else {
    // For 12345678 whole microseconds, high is 1234 and low is 5678; the next time needs a new
    // conversion only once high moves to 1235.
    const std::uint64_t high = whole / 10000;
    if (high != last_high_) {
      last_high_ = high;
      high_bytes_ = static_cast<unsigned>(std::to_chars(high_digits_, high_digits_ + sizeof high_digits_, high).ptr -
                                          high_digits_);
    }
    // The copy has a fixed size, whatever the number of digits in use. Only high_bytes_ of them
    // count: the low digits are written straight after those, over any leftover bytes.
    std::memcpy(at, high_digits_, sizeof high_digits_);
    at += high_bytes_;
    const unsigned low = static_cast<unsigned>(whole % 10000);
    std::memcpy(at, kPairs + 2 * (low / 100), 2);
    std::memcpy(at + 2, kPairs + 2 * (low % 100), 2);
    at += 4;
  }
  const unsigned frac = static_cast<unsigned>(ns % 1000);
  at[0] = '.';
  at[1] = static_cast<char>('0' + frac / 100);
  std::memcpy(at + 2, kPairs + 2 * (frac % 100), 2);
  line_.commit(static_cast<std::size_t>(at + 4 - start));
}

void TraceEventWriter::track(int pid, unsigned tid) {
  key("pid");
  num(pid);
  key("tid");
  num(tid);
}

// Appends the track's pid and tid and the key of the timestamp, so a time must follow directly.
// The text is kept per process and tid; an empty string means it has not been built yet.
void TraceEventWriter::track_ts(int pid, unsigned tid) {
  std::vector<std::string> &texts = track_ts_[pid - 1];
  if (tid >= texts.size()) texts.resize(tid + 1);
  std::string &text = texts[tid];
  if (!text.empty()) {
    line_ += std::string_view(text);
    return;
  }
  // The first use builds the text in the line itself, then copies what was added from this offset
  // on.
  const std::size_t from = line_.view().size();
  track(pid, tid);
  key("ts");
  text.assign(line_.view().substr(from));
}

void TraceEventWriter::done() {
  // Closes only the event's own object. A caller that opened args must close that first.
  line_ += '}';
  out_.write(line_.view());
}

TraceEventWriter::TraceEventWriter(TextOut &out) : out_(out) {
  out_.write("{\"displayTimeUnit\":\"ns\",\"traceEvents\":[\n");
  const char *names[] = {"tasks", "interrupts", "objects"};
  for (int pid = kTasks; pid <= kObjects; ++pid) {
    begin("M");
    key("name");
    str("process_name");
    // Metadata events carry no timestamp, so track() is used here and not track_ts().
    track(pid, 0);
    line_ += ",\"args\":{\"name\":";
    str(names[pid - 1]);
    line_ += '}';
    done();
  }
}

// A track's name, told once: looked for at every call and switch.
inline void TraceEventWriter::thread_name(int pid, unsigned tid, std::string_view name) {
  // Task ids and exception numbers overlap, so each has its own list of tracks already named. The
  // first name given to a track stays; later ones are ignored.
  const auto &named = pid == kTasks ? named_tasks_ : named_exceptions_;
  if (tid >= named.size() || !named[tid]) name_thread(pid, tid, name);
}

void TraceEventWriter::name_thread(int pid, unsigned tid, std::string_view name) {
  auto &named = pid == kTasks ? named_tasks_ : named_exceptions_;
  if (tid >= named.size()) named.resize(tid + 1);
  named[tid] = true;
  begin("M");
  key("name");
  str("thread_name");
  track(pid, tid);
  line_ += ",\"args\":{\"name\":";
  str(name);
  line_ += '}';
  done();
  // Tasks in creation order, interrupts by number.
  begin("M");
  key("name");
  str("thread_sort_index");
  track(pid, tid);
  line_ += ",\"args\":{\"sort_index\":";
  num(tid);
  line_ += '}';
  done();
}

// A call's track: its task's, or its handler's; main before the scheduler
// is task 0.
void TraceEventWriter::caller_track(const KernelEvent &e, int &pid, unsigned &tid) {
  // Exception number 0 stands for a call made outside any handler.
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

// A complete slice from `since` to t (its name one of the writer's own).
void TraceEventWriter::slice(std::string_view name, int pid, unsigned tid, Time since, Time t) {
  begin("X");
  key("name");
  plain(name);
  track_ts(pid, tid);
  us(since);
  key("dur");
  // Leaves args open: the caller adds its fields, closes them and calls done().
  us(t - since);
  line_ += ",\"args\":{";
}

// Reads running_since_, so at a switch it must run before the new task's start time is stored
// there.
void TraceEventWriter::close_run(Time t, unsigned tid, std::string_view why, std::string_view on) {
  slice("running", kTasks, tid, running_since_, t);
  line_ += "\"stopped\":";
  plain(why);
  if (!on.empty()) {
    key("on");
    str(on);
  }
  line_ += '}';
  done();
}

// An instant event at t on a track, its args left open.
void TraceEventWriter::instant(const char *scope, std::string_view name, const char *cat, int pid, unsigned tid,
                               Time t) {
  begin("i");
  key("s");
  plain(scope);
  key("name");
  str(name);
  key("cat");
  plain(cat);
  track_ts(pid, tid);
  us(t);
  line_ += ",\"args\":{";
}

// A call's event up to its time, as instant("t", its name, "kernel", ...)
// writes it: made once for each call, its return and the caller's track.
const std::string &TraceEventWriter::call_head(KernelCall call, bool end, int pid, unsigned tid) {
  // Two entries per call: the even one for its entry, the odd one for its return.
  const std::size_t which = static_cast<std::size_t>(call) * 2 + end;
  if (which >= call_heads_.size()) call_heads_.resize(which + 1);
  std::vector<std::string> &heads = call_heads_[which];
  // Tasks take the even slots and handlers the odd ones, so task 5 uses slot 10 and exception 5
  // slot 11.
  const std::size_t slot = 2 * std::size_t{tid} + (pid == kInterrupts);
  if (slot >= heads.size()) heads.resize(slot + 1);
  std::string &head = heads[slot];
  if (head.empty()) {
    // (Built in the line, which the call's event then starts afresh.
    // The kernel's function names need no escape.)
    line_.clear();
    line_ += "{\"ph\":\"i\",\"s\":\"t\",\"name\":\"";
    line_ += call_name(call);
    if (end) line_ += " returns";
    line_ += "\",\"cat\":\"kernel\"";
    track_ts(pid, tid);
    head.assign(line_.view());
  }
  return head;
}

void TraceEventWriter::call(const KernelEvent &e) {
  int pid;
  unsigned tid;
  caller_track(e, pid, tid);
  // Must come before next_line(): building a head for the first time uses line_ as scratch space
  // and would wipe out the separator.
  const std::string &head = call_head(e.call, e.kind == EventKind::kCallEnd, pid, tid);
  next_line();
  line_ += std::string_view(head);
  us(e.t);
  line_ += ",\"args\":{\"call\":";
  num(e.id);
  if (!e.object_name.empty()) {
    key("object");
    str(e.object_name);
  }
  if (e.kind == EventKind::kCall) {
    for (const ValueArg &a : value_args(e.call)) {
      line_ += ',';
      plain(a.name);
      line_ += ':';
      // Arguments are printed as signed 64-bit values: one with all 64 bits set appears as -1, one
      // with only the low 32 set as 4294967295.
      num(static_cast<std::int64_t>(e.args[a.index]));
    }
  } else {
    key("outcome");
    plain(outcome_name(e.outcome));
    if (!returns_handle(e.call)) {
      key("result");
      num(e.value);
    }
  }
  line_ += '}';
  done();
}

// A handler's run, its slice: the text that is the same at every run of
// the handler (its name, track and number) made once.
void TraceEventWriter::handler_run(const KernelEvent &e) {
  if (e.exception >= entered_.size()) entered_.resize(e.exception + 1);
  if (e.exception >= handler_text_.size()) handler_text_.resize(e.exception + 1);
  HandlerText &h = handler_text_[e.exception];
  // The text is made again if the handler's name has changed since its last run.
  if (h.head.empty() || h.name != e.name) {
    h.name = e.name;
    h.head = "{\"ph\":\"X\",\"name\":" + json_string(e.name) + ",\"pid\":" + std::to_string(kInterrupts) +
             ",\"tid\":" + std::to_string(e.exception) + ",\"ts\":";
    h.args = ",\"args\":{\"exception\":" + std::to_string(e.exception) + ",\"nesting\":";
  }
  // Start times are kept by exception number, so a handler interrupted by another one keeps its
  // own.
  const Time since = entered_[e.exception];
  next_line();
  line_ += std::string_view(h.head);
  us(since);
  line_ += ",\"dur\":";
  us(e.t - since);
  line_ += std::string_view(h.args);
  num(e.nesting);
  line_ += "}}";
  out_.write(line_.view());
}

void TraceEventWriter::counter(std::string_view name, Time t) {
  begin("C");
  key("name");
  str(name);
  track_ts(kObjects, 0);
  us(t);
  line_ += ",\"args\":{";
}

void TraceEventWriter::flow(const char *ph, std::uint32_t id, int pid, unsigned tid, Time t) {
  next_line();
  // "s" starts an arrow and "f" ends it, the two joined by their id. The "bp":"e" ties the end to
  // the slice enclosing that time, not to the next one to begin.
  if (ph[0] == 'f')
    line_ += "{\"ph\":\"f\",\"bp\":\"e\",\"name\":\"wake\",\"cat\":\"wake\",\"id\":";
  else
    line_ += "{\"ph\":\"s\",\"name\":\"wake\",\"cat\":\"wake\",\"id\":";
  num(id);
  track_ts(pid, tid);
  us(t);
  done();
}

void TraceEventWriter::event(const KernelEvent &e) {
  if (ended_) return;
  switch (e.kind) {
    case EventKind::kTaskCreated: thread_name(kTasks, e.task_id, e.name); break;
    case EventKind::kObjectCreated:
      instant("p", "created", "object", kObjects, 0, e.t);
      line_ += "\"object\":";
      str(e.object_name);
      key("kind");
      str(object_kind_name(e.object_kind));
      key("length");
      num(e.value);
      line_ += '}';
      done();
      break;
    case EventKind::kPriority:
      instant("t", "priority", "kernel", kTasks, e.task_id, e.t);
      line_ += "\"priority\":";
      num(e.value);
      line_ += '}';
      done();
      break;
    case EventKind::kSwitch: {
      thread_name(kTasks, e.task_id, e.name);
      // With from_id 0 no task was switched out, so there is no slice to close.
      if (e.from_id != 0) close_run(e.t, e.from_id, reason_name(e.reason), e.object_name);
      running_ = e.task_id;
      running_since_ = e.t;
      if (e.task_id >= wake_flows_.size()) wake_flows_.resize(e.task_id + 1);
      auto &flows = wake_flows_[e.task_id];
      // A task may have been woken several times before it runs. Each pending arrow ends at this
      // switch, and clearing the list keeps it from ending again at the next.
      for (const std::uint32_t id : flows) flow("f", id, kTasks, e.task_id, e.t);
      flows.clear();
      break;
    }
    case EventKind::kExceptionEnter:
      thread_name(kInterrupts, e.exception, e.name);
      if (e.exception >= entered_.size()) entered_.resize(e.exception + 1);
      // Nothing but a possible track name is written at entry: the slice needs its duration, known
      // only at the exit.
      entered_[e.exception] = e.t;
      break;
    case EventKind::kExceptionExit: handler_run(e); break;
    case EventKind::kCall:
    case EventKind::kCallEnd: call(e); break;
    case EventKind::kWake: {
      // The arrow starts at the call's return, on the caller's track, and
      // ends where the woken task next runs.
      int pid;
      unsigned tid;
      caller_track(e, pid, tid);
      flow("s", e.id, pid, tid, e.t);
      if (e.task_id >= wake_flows_.size()) wake_flows_.resize(e.task_id + 1);
      wake_flows_[e.task_id].push_back(e.id);
      break;
    }
    case EventKind::kFill: {
      counter(e.object_name, e.t);
      // For a mutex, task_id is the holder and 0 means it is free, so held is 1 or 0 and e.value
      // is not used.
      if (e.object_kind == ObjectKind::kMutex || e.object_kind == ObjectKind::kRecursiveMutex) {
        line_ += "\"held\":";
        num(e.task_id ? 1 : 0);
        key("holder");
        num(e.task_id);
      } else {
        line_ += e.object_kind == ObjectKind::kQueue ? "\"fill\":" : "\"count\":";
        num(e.value);
      }
      line_ += '}';
      done();
      break;
    }
    case EventKind::kTick:
      // A line at every tick: its fixed text whole.
      next_line();
      line_ += "{\"ph\":\"C\",\"name\":\"tick\",\"pid\":3,\"tid\":0,\"ts\":";
      us(e.t);
      line_ += ",\"args\":{\"count\":";
      num(e.value);
      line_ += "}}";
      out_.write(line_.view());
      break;
  }
}

void TraceEventWriter::end(Time t) {
  if (ended_) return;
  // The task still running gets its last slice here, as no switch will close it. A handler still
  // active gets none, and a wake whose task never ran again keeps an arrow without an end.
  if (running_ != 0) close_run(t, running_, "end of run", "");
  ended_ = true;
  out_.write("\n]}\n");
}

}  // namespace sim::kview
