/*
 * Derives the events of a run from a core's probes and the kernel's structures in memory, and
 * passes them to the sinks. call_entered notes which tasks a call might wake; finish_call and
 * settle compare that with the state afterwards. exception_returned looks for a new tick count
 * and, once back in thread mode, for a new running task. Open calls are kept per task and per
 * handler depth, so a call that blocks is finished when its task runs again. Without a layout the
 * probes do nothing.
 */
#include "sim/kernel_view/recorder.h"

#include <algorithm>

namespace sim::kview {

namespace {

// The system exceptions' names, where the handler has no symbol.
constexpr std::string_view kSystemNames[16] = {
    "", "Reset", "NMI", "HardFault", "MemManage",    "BusFault", "UsageFault", "",
    "", "",      "",    "SVCall",    "DebugMonitor", "",         "PendSV",     "SysTick"};
constexpr unsigned kSvcall = 11;
// More links than a ring of tasks can have: the end of a walk of memory
// that is not a ring.
constexpr unsigned kMaxRing = 64;

// The calls that can wait. finish_call takes a result of 0 as a failure or a timeout for these
// alone, the two delays excepted.
bool blocks(KernelCall c) {
  switch (c) {
    case KernelCall::kQueueSend:
    case KernelCall::kQueueReceive:
    case KernelCall::kSemaphoreTake:
    case KernelCall::kNotifyTake:
    case KernelCall::kDelay:
    case KernelCall::kDelayUntil:
    case KernelCall::kTimerCommand: return true;
    default: return false;
  }
}

bool is_delay(KernelCall c) { return c == KernelCall::kDelay || c == KernelCall::kDelayUntil; }

// The object a call works on: its first argument, for those on an object.
Address object_of(KernelCall c, std::span<const std::uint64_t> args) {
  switch (c) {
    case KernelCall::kQueueRegister:
    case KernelCall::kQueueSend:
    case KernelCall::kQueueSendFromIsr:
    case KernelCall::kQueueGiveFromIsr:
    case KernelCall::kQueueReceive:
    case KernelCall::kQueueReceiveFromIsr:
    case KernelCall::kSemaphoreTake:
    case KernelCall::kTimerCommand:
    case KernelCall::kTimerCallback: return args[0];
    default: return 0;
  }
}

// A give may wake the first task waiting to receive, a take the first one waiting to send.
// Notifications have no waiting list and are handled apart in call_entered.
bool gives(KernelCall c) {
  return c == KernelCall::kQueueSend || c == KernelCall::kQueueSendFromIsr || c == KernelCall::kQueueGiveFromIsr;
}
bool takes(KernelCall c) {
  return c == KernelCall::kQueueReceive || c == KernelCall::kQueueReceiveFromIsr || c == KernelCall::kSemaphoreTake;
}

}  // namespace

// read_layout writes problem_ while layout_ is being initialised, so problem_ must be declared
// before layout_ in the class.
Recorder::Recorder(KernelMemory &memory) : memory_(memory), layout_(read_layout(memory, problem_)) {}

// ---- reading the kernel ------------------------------------------------------

std::optional<std::uint64_t> Recorder::word(Address at, unsigned bytes) {
  std::uint8_t b[8];
  // Address 0 counts as unreadable, so a null pointer found in the image gives no value rather
  // than a read at 0.
  if (at == 0 || bytes > 8 || !memory_.read(at, b, bytes)) return std::nullopt;
  std::uint64_t v = 0;
  // The image is little-endian: the bytes 34 12 (hex) give 0x1234, whatever the order of the
  // machine that runs this.
  for (unsigned i = bytes; i-- > 0;) v = v << 8 | b[i];
  return v;
}

std::string Recorder::string_at(Address at, std::size_t max) {
  std::string s;
  // One byte at a time, so a string that ends just before unreadable memory is still read whole. A
  // name that fills its field needs no terminator: max ends it.
  for (std::size_t i = 0; i < max; ++i) {
    const auto c = word(at + i, 1);
    if (!c || *c == 0) break;
    s += *c >= 0x20 && *c < 0x7F ? static_cast<char>(*c) : '?';
  }
  return s;
}

Address Recorder::current_task() { return pointer(layout_->scheduler); }

// The event link is non-zero while the task is in some object's waiting list; settle relies on its
// being cleared by the wake.
bool Recorder::waiting_on_queue(Address tcb) { return pointer(tcb + layout_->tcb_event_link) != 0; }

bool Recorder::waiting_for_notification(Address tcb) {
  return word(tcb + layout_->tcb_notify_state, 1) == layout_->notify_waiting;
}

// The task of the first wait on a queue's waiting list (a sentinel link).
Address Recorder::first_waiter(Address list) {
  const Address first = pointer(list + layout_->link_next);
  // An empty list's sentinel points to itself, and a list never set up holds 0; neither has a
  // waiter.
  if (first == 0 || first == list) return 0;
  return pointer(first + layout_->waiter_task);
}

// The ready tasks, most urgent first, each ring from its head (in a
// vector kept from switch to switch).
const std::vector<Address> &Recorder::ready_tasks() {
  std::vector<Address> &ready = ready_;
  ready.clear();
  const KernelLayout &l = *layout_;
  // Bit p is set when some task of priority p is ready. A mask of binary 101 makes the loop visit
  // priority 2, then 0; an unreadable mask gives no tasks.
  const std::uint32_t bits = static_cast<std::uint32_t>(word(l.scheduler + l.sched_top_ready, 4).value_or(0));
  for (unsigned p = l.max_priorities; p-- > 0;) {
    if (!(bits >> p & 1)) continue;
    const Address head = pointer(l.scheduler + l.sched_ready_lists + p * l.pointer_bytes);
    Address link = head;
    for (unsigned n = 0; link != 0 && n < kMaxRing; ++n) {
      const auto next = word(link + l.link_next, l.pointer_bytes);
      // The link sits inside the control block, so taking off its offset gives the block's
      // address. It is tested before it is pushed because callers go on to read the task's name
      // from it.
      if (!next || !known_task(link - l.tcb_state_link)) break;  // a link into memory it cannot read
      ready.push_back(link - l.tcb_state_link);
      link = *next;
      // Back at the head, the ring is complete. The returned vector is overwritten by the next
      // call, so it must not be held across one.
      if (link == head) break;
    }
  }
  return ready;
}

bool Recorder::known_task(Address tcb) {
  const KernelLayout &l = *layout_;
  std::uint8_t b[1];
  // Reading the first and the last byte shows that both ends of a control block are in memory; it
  // does not prove that a task is there.
  return tcb != 0 && memory_.read(tcb, b, 1) && memory_.read(tcb + l.tcb_bytes - 1, b, 1);
}

// Events carry views of these strings, which have to last for the run. Renaming an object keeps a
// new string and leaves the old one alone.
std::string_view Recorder::keep(std::string s) { return names_.emplace_back(std::move(s)); }

Recorder::TaskInfo &Recorder::task(Address tcb) {
  auto it = tasks_.find(tcb);
  // Number and name are read once, at first sight, and served from tasks_ afterwards; the priority
  // is brought up to date by check_priorities. The new entry counts in unannounced_ until a sink
  // has been told of the task.
  if (it == tasks_.end()) {
    const KernelLayout &l = *layout_;
    TaskInfo t{static_cast<unsigned>(word(tcb + l.tcb_number, 2).value_or(0)),
               keep(string_at(tcb + l.tcb_name, l.name_bytes)),
               static_cast<unsigned>(word(tcb + l.tcb_priority, 1).value_or(0))};
    it = tasks_.emplace(tcb, t).first;
    ++unannounced_;
  }
  return it->second;
}

Recorder::ObjectInfo *Recorder::object(Address handle, std::optional<ObjectKind> kind) {
  if (handle == 0) return nullptr;
  auto it = objects_.find(handle);
  if (it != objects_.end()) return &it->second;
  // Without a kind the handle must be a queue's, whose type byte is cast straight to ObjectKind.
  // That works only while the enumerators up to kRecursiveMutex match the kernel's type numbers. A
  // timer has no such byte, so its kind has to be passed in.
  if (!kind) {
    const auto type = word(handle + layout_->queue_type, 1);
    if (!type || *type > static_cast<unsigned>(ObjectKind::kRecursiveMutex)) return nullptr;
    kind = static_cast<ObjectKind>(*type);
  }
  // Numbered within its kind: the second mutex met gets id 2, and the kind's name followed by 2
  // until a better name is found.
  const unsigned id = ++objects_of_kind_[static_cast<unsigned>(*kind)];
  ObjectInfo o{id, *kind, keep(std::string(object_kind_name(*kind)) + " " + std::to_string(id))};
  return &objects_.emplace(handle, o).first->second;
}

// A handler's name, looked for once: at every entry and exit.
inline std::string_view Recorder::handler(unsigned number) {
  // An empty entry means not looked up yet; name_handler always stores a non-empty name.
  if (number < handlers_.size() && !handlers_[number].empty()) return handlers_[number];
  return name_handler(number);
}

std::string_view Recorder::name_handler(unsigned number) {
  std::string name = memory_.handler_name(number);
  // Without a symbol, 15 becomes "SysTick", while 7, which has a blank entry in the table, becomes
  // "exception 7" and 16 becomes "exception 16".
  if (name.empty())
    name = number < 16 && !kSystemNames[number].empty() ? std::string(kSystemNames[number])
                                                        : "exception " + std::to_string(number);
  if (number >= handlers_.size()) handlers_.resize(number + 1);
  return handlers_[number] = keep(std::move(name));
}

// ---- events -----------------------------------------------------------------

KernelEvent Recorder::event(Time t, EventKind kind) {
  KernelEvent e;
  e.t = t;
  e.kind = kind;
  return e;
}

// A task created without asking for its handle, and the idle task, are
// never seen created: each is told as created, with its priority, before
// the first event that names it.
void Recorder::emit(const KernelEvent &e) {
  if (e.kind == EventKind::kTaskCreated) {
    if (auto it = tasks_.find(e.task); it != tasks_.end() && !it->second.announced) {
      it->second.announced = true;
      --unannounced_;
    }
  } else {
    // The count makes this cheap once every known task has been told, which is the usual case.
    // Announcements take the time of the event that needs them, so times never run backwards.
    if (unannounced_ != 0 && (e.task | e.from | e.caller))
      for (Address tcb : {e.task, e.from, e.caller}) announce(e.t, tcb);
  }
  for (KernelSink *s : sinks_) s->event(e);
}

void Recorder::announce(Time t, Address tcb) {
  const auto it = tcb == 0 ? tasks_.end() : tasks_.find(tcb);
  if (it == tasks_.end() || it->second.announced) return;
  it->second.announced = true;
  --unannounced_;
  KernelEvent e = event(t, EventKind::kTaskCreated);
  e.task = tcb;
  e.task_id = it->second.id;
  e.name = it->second.name;
  e.value = it->second.priority;
  // Sent straight to the sinks, since emit is what calls this function.
  for (KernelSink *s : sinks_) s->event(e);
}

void Recorder::end(Time t) {
  // An object made by the last call has no later probe to tell it. The sinks are ended even
  // without a layout, so that they can complete their output.
  if (layout_) tell_created();
  for (KernelSink *s : sinks_) s->end(t);
}

std::vector<Recorder::OpenCall> &Recorder::open_calls() {
  // Each depth of handler has its own stack of calls, and so has each task; key 0 holds the calls
  // made before the first task runs. A call interrupted halfway is thus not taken for the caller
  // of one made in the handler.
  if (!active_.empty()) return handler_calls_[active_.size() - 1];
  return thread_calls_[current_];
}

void Recorder::call_entered(Time t, KernelCall call, std::span<const std::uint64_t, kMaxCallArgs> args) {
  if (!layout_) return;
  tell_created();
  auto &calls = open_calls();
  if (!calls.empty()) {
    // An inner call is pushed without details, only so that its return pops this entry and not the
    // outer call's.
    calls.push_back(OpenCall{.call = call, .nested = true});
    return;
  }
  OpenCall c{.call = call, .nested = false};
  c.id = ++next_call_;
  std::copy(args.begin(), args.end(), c.args.begin());
  // A timer is not a queue: with c.object at 0, settle and check_switch never read queue fields
  // from it. The event still names the timer through the local variable.
  c.object = call == KernelCall::kTimerCallback || call == KernelCall::kTimerCommand ? 0 : object_of(call, args);
  c.caller = active_.empty() ? current_ : 0;
  c.caller_exception = active_.empty() ? 0 : active_.back();
  const Address timer = call == KernelCall::kTimerCallback || call == KernelCall::kTimerCommand ? args[0] : 0;
  KernelEvent e = event(t, EventKind::kCall);
  if (ObjectInfo *o = timer ? object(timer, ObjectKind::kTimer) : object(c.object)) {
    // Once made, the handle is in the caller's variable; a registered
    // name is told by the registry call.
    if (!timer && call != KernelCall::kQueueRegister) name_object(c.object, *o);
    e.object_id = o->id;
    e.object_name = o->name;
    e.object_kind = o->kind;
    e.object = timer ? timer : c.object;
    const KernelLayout &l = *layout_;
    // Who this call may wake: a give or send, a receiver; a receive, a
    // sender waiting for room.
    if (!timer && gives(call)) c.may_wake.push_back(first_waiter(c.object + l.queue_waiting_receive));
    if (!timer && takes(call)) c.may_wake.push_back(first_waiter(c.object + l.queue_waiting_send));
  }
  if (call == KernelCall::kNotifyGive || call == KernelCall::kNotifyGiveFromIsr) {
    // Only a task already waiting can be woken; for one that is not, settle would mistake the
    // absence of a wait for a wake.
    if (args[0] != 0 && waiting_for_notification(args[0])) c.may_wake.push_back(args[0]);
    TaskInfo &target = task(args[0]);
    e.object_id = target.id;
    e.object_name = target.name;
    e.object_kind = ObjectKind::kTask;
    e.object = args[0];
  }
  std::erase(c.may_wake, Address{0});
  e.call = call;
  e.id = c.id;
  name_caller(e, c);
  // The span points into the local c, so it holds only while emit runs; a sink that wants the
  // arguments later must copy them.
  e.args = c.args;
  calls.push_back(std::move(c));
  emit(e);
}

void Recorder::call_returned(Time t, KernelCall, std::uint64_t result) {
  if (!layout_) return;
  tell_created();
  auto &calls = open_calls();
  // A return without a recorded entry has nothing to complete. The pairing is by order alone: the
  // last call entered in this context is the one that returned.
  if (calls.empty()) return;
  OpenCall c = std::move(calls.back());
  calls.pop_back();
  if (!c.nested) finish_call(t, c, result);
}

void Recorder::finish_call(Time t, OpenCall &c, std::uint64_t result) {
  const KernelLayout &l = *layout_;
  // What the call made.
  Address made = 0;
  switch (c.call) {
    // Argument 5 is where the caller wants the handle, 0 if it wants none. Such a task is
    // announced by the first event that names it.
    case KernelCall::kTaskCreate: made = c.args[5] ? pointer(c.args[5]) : 0; break;
    case KernelCall::kQueueCreate:
    case KernelCall::kMutexCreate:
    case KernelCall::kCountingSemaphoreCreate:
    case KernelCall::kTimerCreate: made = result; break;
    default: break;
  }
  // The handle is used only after a result of 1, as a failed creation need not have written it.
  if (made != 0 && c.call == KernelCall::kTaskCreate && result == 1) {
    TaskInfo &ti = task(made);
    KernelEvent e = event(t, EventKind::kTaskCreated);
    e.task = made;
    e.task_id = ti.id;
    e.name = ti.name;
    e.value = ti.priority;
    emit(e);
  } else if (made != 0 && c.call != KernelCall::kTaskCreate) {
    ObjectInfo *o = c.call == KernelCall::kTimerCreate ? object(made, ObjectKind::kTimer) : object(made);
    if (o && c.call == KernelCall::kTimerCreate) o->name = keep(string_at(c.args[0], 64));
    if (o) {
      KernelEvent e = event(t, EventKind::kObjectCreated);
      e.object = made;
      e.object_id = o->id;
      e.object_kind = o->kind;
      e.name = e.object_name = o->name;
      e.value =
          o->kind == ObjectKind::kTimer ? 0 : static_cast<std::int64_t>(word(made + l.queue_length, 4).value_or(0));
      if (o->kind == ObjectKind::kTimer) {
        // A timer brings its own name, so it can be told at once and needs no search for a
        // variable.
        o->named = true;
        emit(e);
      } else {
        // One slot is enough: every call's return empties it through tell_created before it can be
        // filled again.
        created_ = e;  // told at the next probe, when the caller has kept the handle
      }
    }
  }
  if (c.call == KernelCall::kQueueRegister)
    if (ObjectInfo *o = object(c.object)) {
      o->name = keep(string_at(c.args[1], 64));
      o->named = true;
    }

  // Wakes, the new fill and changed priorities are told before the end of the call that caused
  // them.
  settle(t, c);
  check_priorities(t);

  KernelEvent e = event(t, EventKind::kCallEnd);
  e.call = c.call;
  e.id = c.id;
  name_caller(e, c);
  const Address obj =
      c.call == KernelCall::kTimerCallback || c.call == KernelCall::kTimerCommand ? c.args[0] : c.object;
  // Only looked up, never added, so a creating call, whose object is 0, ends without one.
  if (const auto it = objects_.find(obj); it != objects_.end()) {
    e.object = obj;
    e.object_id = it->second.id;
    e.object_name = it->second.name;
    e.object_kind = it->second.kind;
  }
  // Success: pdPASS, a count above 0; the delays always complete.
  const bool done = is_delay(c.call) || result != 0 || !blocks(c.call);
  // A receive with result 0 has timed out if check_switch saw it block and has failed if not; with
  // result 1 it is kWoke or kDone. A delay is never a failure, though its result may be 0.
  e.outcome = c.blocked ? (done ? Outcome::kWoke : Outcome::kTimedOut) : (done ? Outcome::kDone : Outcome::kFailed);
  e.value = static_cast<std::int64_t>(result);
  e.args = c.args;
  emit(e);
}

// What a call did so far: the tasks it woke, the fill it left. Told at its
// return, or earlier when its task is switched out inside it.
void Recorder::settle(Time t, OpenCall &c) {
  for (Address &w : c.may_wake) {
    const bool woke = c.call == KernelCall::kNotifyGive || c.call == KernelCall::kNotifyGiveFromIsr
                          ? !waiting_for_notification(w)
                          : !waiting_on_queue(w);
    if (!woke) continue;
    const TaskInfo &ti = task(w);
    KernelEvent e = event(t, EventKind::kWake);
    name_caller(e, c);
    e.id = c.id;
    e.task = w;
    e.task_id = ti.id;
    e.name = ti.name;
    e.object = c.object;
    if (const ObjectInfo *o = object(c.object)) e.object_id = o->id, e.object_name = o->name;
    emit(e);
    // Clearing the entry keeps a wake told at a switch from being told again at the call's return.
    // Tasks not yet woken stay for that later look.
    w = 0;
  }
  std::erase(c.may_wake, Address{0});
  // Registering a name leaves the queue's contents as they were, so there is no fill to tell.
  if (c.object != 0 && c.call != KernelCall::kQueueRegister) tell_fill(t, c.object);
}

void Recorder::name_caller(KernelEvent &e, const OpenCall &c) {
  e.caller = c.caller;
  e.caller_exception = c.caller_exception;
  if (c.caller) {
    const TaskInfo &ti = task(c.caller);
    e.caller_id = ti.id;
    e.caller_name = ti.name;
  } else {
    // Neither a task nor a handler: the code that runs before the scheduler starts.
    e.caller_name = c.caller_exception ? handler(c.caller_exception) : "main";
  }
}

void Recorder::tell_fill(Time t, Address handle) {
  auto it = objects_.find(handle);
  if (it == objects_.end() || it->second.kind == ObjectKind::kTimer) return;
  ObjectInfo &o = it->second;
  const KernelLayout &l = *layout_;
  const auto fill = static_cast<std::int64_t>(word(handle + l.queue_messages, 4).value_or(0));
  const bool mutex = o.kind == ObjectKind::kMutex || o.kind == ObjectKind::kRecursiveMutex;
  const Address holder = mutex ? pointer(handle + l.queue_mutex_holder) : 0;
  // Told only on a change. The holder is compared as well as the count, so a mutex that passes
  // from one task to another at the same count is not missed.
  if (fill == o.fill && holder == o.holder) return;
  o.fill = fill;
  o.holder = holder;
  KernelEvent e = event(t, EventKind::kFill);
  e.object = handle;
  e.object_id = o.id;
  e.object_name = o.name;
  e.object_kind = o.kind;
  e.value = fill;
  if (holder) {
    const TaskInfo &ti = task(holder);
    e.task = holder;
    e.task_id = ti.id;
    e.name = ti.name;
  }
  emit(e);
}

void Recorder::check_priorities(Time t) {
  for (auto &[tcb, ti] : tasks_) {
    // Every known task is looked at, since a call can change the priority of a task other than its
    // caller, such as a mutex's holder. An unreadable byte counts as unchanged.
    const unsigned p = static_cast<unsigned>(word(tcb + layout_->tcb_priority, 1).value_or(ti.priority));
    if (p == ti.priority) continue;
    ti.priority = p;
    KernelEvent e = event(t, EventKind::kPriority);
    e.task = tcb;
    e.task_id = ti.id;
    e.name = ti.name;
    e.value = p;
    emit(e);
  }
}

// An object not named by the registry or the timer's name: by the variable
// that holds its handle, looked for once.
void Recorder::name_object(Address handle, ObjectInfo &o) {
  if (o.named) return;
  // Set before the search, so that one without result is not repeated and the object keeps its
  // numbered name.
  o.named = true;
  if (std::string name = memory_.variable_holding(handle); !name.empty()) o.name = keep(std::move(name));
}

// An object made by the call that returned last, told with its name: by the
// next probe its caller has kept the handle where it keeps it.
void Recorder::tell_created() {
  if (!created_) return;
  KernelEvent e = *created_;
  created_.reset();
  if (const auto it = objects_.find(e.object); it != objects_.end()) {
    // The saved event still has the numbered name, so both name fields are refreshed after the
    // search.
    name_object(e.object, it->second);
    e.name = e.object_name = it->second.name;
  }
  emit(e);
}

// ---- exceptions and switches --------------------------------------------------

void Recorder::exception_pended(Time t, unsigned number) {
  if (!layout_) return;
  if (number >= pended_.size()) pended_.resize(number + 1, kNever);
  // The first time is kept until entry: pended at 100 and again at 110, then entered at 130, gives
  // a latency of 30.
  if (pended_[number] == kNever) pended_[number] = t;
}

void Recorder::exception_entered(Time t, unsigned number, bool tail_chained) {
  if (!layout_) return;
  tell_created();
  // Pushed first, so the size is the nesting: 1 from thread mode, 2 inside another handler.
  active_.push_back(number);
  if (handler_calls_.size() < active_.size()) handler_calls_.resize(active_.size());
  KernelEvent &e = enter_event_;
  e.t = t;
  e.exception = number;
  e.name = handler(number);
  e.nesting = static_cast<unsigned>(active_.size());
  e.tail_chained = tail_chained;
  // The event object is reused from entry to entry, so without this reset the latency of an
  // earlier exception would be told again.
  e.latency = kNever;
  if (number < pended_.size() && pended_[number] != kNever) {
    e.latency = t - pended_[number];
    pended_[number] = kNever;
  }
  emit(e);
}

void Recorder::exception_returned(Time t, unsigned number) {
  if (!layout_ || active_.empty()) return;
  tell_created();
  KernelEvent &e = exit_event_;
  e.t = t;
  e.exception = number;
  e.name = handler(number);
  // Taken before the pop, so it equals the nesting told at entry.
  e.nesting = static_cast<unsigned>(active_.size());
  // Calls still open in the handler are dropped, or the next handler at this depth would seem to
  // be inside them.
  handler_calls_[active_.size() - 1].clear();
  active_.pop_back();
  check_tick(t);
  emit(e);
  // While another handler is still active no task has resumed, so a switch is looked for only on
  // the return to thread mode.
  if (active_.empty()) check_switch(t);
}

void Recorder::check_tick(Time t) {
  const KernelLayout &l = *layout_;
  const auto tick = word(l.scheduler + l.sched_tick_count, 4);
  // Unchanged or unreadable counts are passed over. The first count read is only a starting point
  // for comparison and gives no event.
  if (!tick || (tick_ && *tick == *tick_)) return;
  const bool first = !tick_;
  tick_ = static_cast<std::uint32_t>(*tick);
  if (first) return;
  ticked_ = true;
  tick_event_.t = t;
  tick_event_.value = *tick_;
  emit(tick_event_);
}

void Recorder::check_switch(Time t) {
  const KernelLayout &l = *layout_;
  if (!started_) {
    // The first task starts on the return from the SVCall that starts it.
    if (word(l.scheduler + l.sched_running, 1).value_or(0) == 0) return;
    started_ = true;
  }
  const Address to = current_task();
  // The same task goes on, so there was no switch.
  if (to == current_ || !known_task(to)) return;  // unknown: the pointer leads where no task can be
  const Address from = current_;
  KernelEvent e = event(t, EventKind::kSwitch);
  const std::vector<Address> &ready = ready_tasks();
  if (from == 0) {
    e.reason = SwitchReason::kFirst;
  } else {
    auto &calls = thread_calls_[from];
    // The outermost call is at the front, the only one with an id, an object and tasks it may
    // wake.
    OpenCall *c = calls.empty() ? nullptr : &calls.front();
    // A send that wakes a more urgent task is switched out before it returns; settling it here
    // tells the wake ahead of the switch it led to.
    if (c) settle(t, *c);
    const bool still_ready = std::find(ready.begin(), ready.end(), from) != ready.end();
    // A task missing from the ready rings is waiting. Inside a delay it waits for time; otherwise
    // for the call's object, or for something without one. The blocked mark makes finish_call
    // choose between kWoke and kTimedOut later.
    if (c && is_delay(c->call) && !still_ready) {
      e.reason = SwitchReason::kDelayed;
      c->blocked = true;
    } else if (!still_ready) {
      e.reason = SwitchReason::kBlocked;
      if (c) {
        c->blocked = true;
        e.object = c->object;
        if (const auto it = objects_.find(c->object); it != objects_.end())
          e.object_id = it->second.id, e.object_name = it->second.name, e.object_kind = it->second.kind;
      }
    } else if (task(to).priority > task(from).priority) {
      e.reason = SwitchReason::kPreempted;
    } else {
      e.reason = ticked_ ? SwitchReason::kTimeSlice : SwitchReason::kYielded;
    }
    const TaskInfo &fi = task(from);
    e.from = from;
    e.from_id = fi.id;
    e.from_name = fi.name;
  }
  current_ = to;
  ticked_ = false;
  const TaskInfo &ti = task(to);
  e.task = to;
  e.task_id = ti.id;
  e.name = ti.name;
  std::vector<std::string_view> &names = ready_names_;
  names.clear();
  for (Address r : ready)
    if (r != to) names.push_back(task(r).name);
  // The span points into ready_names_, which the next switch refills, so sinks can use it only
  // during the call.
  e.ready = names;
  check_priorities(t);
  emit(e);
}

}  // namespace sim::kview
