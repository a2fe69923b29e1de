#include "sim/machine/host_core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sim {

using seam::Fiber;

HostCore::HostCore(Machine &machine) : m_(machine), scheduler_(machine.scheduler()), exceptions_(machine.exceptions()) {
  m_.set_processor(this);
  active_ = this;
}

HostCore::~HostCore() {
  if (m_.processor() == this) m_.set_processor(nullptr);
  if (active_ == this) active_ = nullptr;
}

void HostCore::no_board() {
  std::fprintf(stderr, "virtual board: firmware ran with no board\n");
  std::abort();
}

// ---- run control ----------------------------------------------------------

void HostCore::set_vectors(const Handler *table, unsigned count) {
  vectors_ = table;
  vector_count_ = count;
}

void HostCore::firmware_entry(void *self) {
  auto *core = static_cast<HostCore *>(self);
  core->vectors_[1]();  // the reset handler never returns
  core->stop_here("ResetISR returned");
  for (;;) core->wait_for_interrupt();
}

void HostCore::run_until(Time t) {
  if (!firmware_) {
    if (!vectors_) {
      std::fprintf(stderr, "virtual board: no vector table to reset from\n");
      std::abort();
    }
    firmware_ = std::make_unique<Fiber>(&HostCore::firmware_entry, this);
    resume_ = firmware_.get();
  }
  yield_at_ = t;
  runner_ = &Fiber::current();
  in_firmware_ = true;
  Fiber::switch_to(*resume_);
  in_firmware_ = false;
  yield_at_ = kNever;
}

void HostCore::advance(Time duration) {
  const Time end = scheduler_.now() + duration;
  while (scheduler_.now() < end) {
    scheduler_.advance_to(std::min(scheduler_.next(), end));
    if (exceptions_.can_preempt()) take_pending();
  }
}

void HostCore::yield_to_runner() {
  resume_ = &Fiber::current();
  Fiber::switch_to(*runner_);
}

// ---- exceptions -------------------------------------------------------------

void HostCore::take_pending() {
  ExceptionEngine &e = exceptions_;
  for (bool chained = false;; chained = true) {
    const unsigned n = e.acknowledge();
    if (n == ExceptionEngine::kNone) return;
    const Handler handler = n < vector_count_ ? vectors_[n] : nullptr;
    if (!handler) {
      m_.report("exception " + std::to_string(n) + " taken with an empty vector entry");
      e.discard(n);
      return;
    }
    if (kview::KernelProbe *probe = m_.kernel_probe()) [[unlikely]]
      probe->exception_entered(scheduler_.now(), n, chained);
    handler();
    // The innermost active exception returns. After a handler that switched
    // host contexts, that is the exception of the handler that switched back.
    exception_return();
  }
}

void HostCore::svc() {
  exceptions_.svc();
  take_pending();
}

void HostCore::exception_return() {
  const unsigned n = exceptions_.ipsr();
  exceptions_.exception_return(n);
  if (kview::KernelProbe *probe = m_.kernel_probe()) [[unlikely]]
    probe->exception_returned(scheduler_.now(), n);
}

// ---- what the firmware does -----------------------------------------------

std::uint32_t HostCore::cpu_read(std::uint32_t addr, unsigned size) {
  const std::uint32_t v = m_.timed_read(addr, size);
  interrupt_point();
  return v;
}

void HostCore::cpu_write(std::uint32_t addr, std::uint32_t value, unsigned size) {
  m_.timed_write(addr, value, size);
  interrupt_point();
}

void HostCore::cpu_cycles_until(Time end) {
  // A long computation is interrupted where its events fall, as on the core.
  Scheduler &s = scheduler_;
  while (s.next() < end) {
    s.advance_to(s.next());
    interrupt_point();
  }
  s.advance_to(std::max(end, scheduler_.now()));
  interrupt_point();
}

void HostCore::wait_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value) {
  poll_while(addr, mask, value, false, 0);
}

std::uint32_t HostCore::wait_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value,
                                   std::uint32_t max_polls) {
  return poll_while(addr, mask, value, true, max_polls);
}

std::uint32_t HostCore::poll_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value, bool counted,
                                   std::uint32_t polls) {
  Scheduler &s = scheduler_;
  Bus &bus = m_.bus();
  for (;;) {
    if (counted && polls == 0) return 0;
    if (step_polls_) {
      if ((cpu_read(addr, 4) & mask) != value) return polls;
      if (counted) --polls;
      continue;
    }
    // One poll as cpu_read makes it (its interrupt point spelled out),
    // noting whether anything but the read happened: a report, an
    // exception taken, a switch to the runner.
    const std::size_t reports = m_.diagnostics().size();
    s.advance_by(m_.bus_time());
    Time steady;
    const std::uint32_t v = bus.poll(addr, steady);
    const bool preempt = exceptions_.can_preempt();
    const bool quiet = m_.diagnostics().size() == reports && !preempt && scheduler_.now() < yield_at_;
    if (preempt) take_pending();
    yield_if_due();
    if ((v & mask) != value) return polls;
    if (counted) --polls;
    if (!quiet) continue;

    // Nothing changes before the horizon: each poll that ends before it
    // reads v, takes no exception and does not reach the end of the slice.
    Time horizon = std::min(s.next(), steady);
    horizon = std::min(horizon, yield_at_);
    if (horizon == kNever && !counted) {
      m_.report("the processor polls a register that nothing will change");
      std::fprintf(stderr, "virtual board: processor polls for ever outside a run\n");
      std::abort();
    }
    const Time poll = m_.bus_time();
    if (horizon <= scheduler_.now() + poll) continue;
    // The polls that end before the horizon; a 32-bit division when the
    // span allows, the common case, costs half as much.
    const Time span = horizon - scheduler_.now() - 1;
    std::uint64_t skip = span <= 0xFFFFFFFF && poll <= 0xFFFFFFFF
                             ? static_cast<std::uint32_t>(span) / static_cast<std::uint32_t>(poll)
                             : span / poll;
    if (counted) skip = std::min<std::uint64_t>(skip, polls);
    if (skip == 0) continue;
    if (bus.recorder) bus.record_reads(addr, v, scheduler_.now() + poll, poll, skip);
    s.advance_to(scheduler_.now() + skip * poll);
    if (counted) polls -= static_cast<std::uint32_t>(skip);
  }
}

void HostCore::wait_for_interrupt() {
  // Every caller waits again at once when it is woken with nothing to take
  // (the idle loop, a stop), and that costs no virtual time: inside a run,
  // such a wake goes on waiting here.
  Scheduler &s = scheduler_;
  for (;;) {
    if (exceptions_.can_preempt()) {
      take_pending();
      yield_if_due();
      return;
    }
    const Time target = std::min(s.next(), yield_at_);
    if (target == kNever) {
      m_.report("the processor waits for an interrupt that nothing will raise");
      std::fprintf(stderr, "virtual board: processor waits forever outside a run\n");
      std::abort();
    }
    s.advance_to(std::max(target, scheduler_.now()));
    if (!in_firmware_ || scheduler_.now() >= yield_at_ || exceptions_.can_preempt()) return interrupt_point();
  }
}

void HostCore::stop_here(const char *where) {
  m_.note_stop(where);
  wait_for_interrupt();
}

}  // namespace sim
