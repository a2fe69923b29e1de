#include "sim/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "regs/fpu.h"
#include "regs/memmap.h"
#include "regs/nvic.h"
#include "regs/scb.h"
#include "regs/systick.h"

namespace sim {

Machine::Machine(const MachineConfig &config)
    : config_(config),
      exceptions_(config.irq_count, reporter()),
      nvic_(exceptions_, reporter()),
      scb_(exceptions_, reporter()),
      systick_(
          scheduler_, [this] { return cpu_hz(); }, reporter()),
      fpu_(reporter()),
      unmodelled_core_(SCS_BASE, reporter()),
      host_core_(exceptions_, reporter()),
      reset_clock_("system clock", config.reset_hz),
      system_clock_(&reset_clock_),
      cycle_time_(cycles_to_time(1, config.reset_hz)),
      bus_time_(config.bus_cycles * cycle_time_) {
  exceptions_.returned = [this](unsigned n) { nvic_.exception_returned(n); };
  systick_.interrupt = [this] { exceptions_.pend(EXC_SYSTICK); };
  // The system control space: each model at its own base; what none of
  // them answers reads as an unmodelled core register, not a bus fault.
  bus_.map(SCS_BASE + SCB_ICTR, 4, nvic_.ictr(), "NVIC");
  bus_.map(SYSTICK_BASE, SysTick::kSize, systick_, "SysTick");
  bus_.map(NVIC_BASE, Nvic::kSize, nvic_, "NVIC");
  bus_.map(SCB_BASE, Scb::kSize, scb_, "SCB");
  bus_.map(NVIC_BASE + NVIC_O_STIR, 4, nvic_.stir(), "NVIC");
  bus_.map(FPU_BASE, Fpu::kSize, fpu_, "FPU");
  bus_.map_fallback(SCS_BASE, kScsSize, unmodelled_core_, "system control space");
  bus_.clock = [this] { return now(); };
  bus_.on_fault = [this](const BusFault &f) { bus_fault(f); };
  active_ = this;
}

Machine::~Machine() {
  if (active_ == this) active_ = nullptr;
}

void Machine::no_board() {
  std::fprintf(stderr, "virtual board: firmware ran with no board\n");
  std::abort();
}

void Machine::run_from(const Clock &system_clock) {
  const bool changed = system_clock.hz() != cpu_hz();
  system_clock_ = &system_clock;
  system_clock.on_change([this, &system_clock] {
    if (&system_clock == system_clock_) clock_changed();
  });
  if (changed) clock_changed();
}

void Machine::clock_changed() {
  cycle_time_ = cycles_to_time(1, cpu_hz());
  bus_time_ = config_.bus_cycles * cycle_time_;
  systick_.processor_clock_changed();
}

// ---- run control ----------------------------------------------------------

void Machine::set_vectors(const Handler *table, unsigned count) {
  vectors_ = table;
  host_core_.set_vectors(table, count);
}

void Machine::firmware_entry(void *self) {
  auto *m = static_cast<Machine *>(self);
  m->vectors_[1]();  // the reset handler never returns
  m->stop_here("ResetISR returned");
  for (;;) m->wait_for_interrupt();
}

void Machine::run_until(Time t) {
  if (processor_) {
    processor_->run_until(t);
    return;
  }
  if (!firmware_) {
    if (!vectors_) {
      std::fprintf(stderr, "virtual board: no vector table to reset from\n");
      std::abort();
    }
    firmware_ = std::make_unique<Fiber>(&Machine::firmware_entry, this);
    resume_ = firmware_.get();
  }
  yield_at_ = t;
  runner_ = &Fiber::current();
  in_firmware_ = true;
  Fiber::switch_to(*resume_);
  in_firmware_ = false;
  yield_at_ = kNever;
}

void Machine::advance(Time duration) {
  const Time end = now() + duration;
  while (now() < end) {
    scheduler_.advance_to(std::min(scheduler_.next(), end));
    if (exceptions_.can_preempt()) host_core_.take_pending();
  }
}

void Machine::yield_to_runner() {
  resume_ = &Fiber::current();
  Fiber::switch_to(*runner_);
}

// ---- what the firmware does -----------------------------------------------

void Machine::consume(std::uint64_t cycles) { scheduler_.advance_by(cycles * cycle_time_); }

std::uint32_t Machine::cpu_read(std::uint32_t addr, unsigned size) {
  const std::uint32_t v = timed_read(addr, size);
  interrupt_point();
  return v;
}

void Machine::cpu_write(std::uint32_t addr, std::uint32_t value, unsigned size) {
  timed_write(addr, value, size);
  interrupt_point();
}

std::uint32_t Machine::timed_read(std::uint32_t addr, unsigned size) {
  scheduler_.advance_by(bus_time_);
  return bus_.read(addr, size);
}

void Machine::timed_write(std::uint32_t addr, std::uint32_t value, unsigned size) {
  scheduler_.advance_by(bus_time_);
  bus_.write(addr, value, size);
}

void Machine::cpu_cycles_until(Time end) {
  // A long computation is interrupted where its events fall, as on the core.
  while (scheduler_.next() < end) {
    scheduler_.advance_to(scheduler_.next());
    interrupt_point();
  }
  scheduler_.advance_to(std::max(end, now()));
  interrupt_point();
}

void Machine::wait_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value) {
  poll_while(addr, mask, value, false, 0);
}

std::uint32_t Machine::wait_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value,
                                  std::uint32_t max_polls) {
  return poll_while(addr, mask, value, true, max_polls);
}

std::uint32_t Machine::poll_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value, bool counted,
                                  std::uint32_t polls) {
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
    const std::size_t reports = diagnostics_.size();
    scheduler_.advance_by(bus_time_);
    Time steady;
    const std::uint32_t v = bus_.poll(addr, steady);
    const bool preempt = exceptions_.can_preempt();
    const bool quiet = diagnostics_.size() == reports && !preempt && now() < yield_at_;
    if (preempt) host_core_.take_pending();
    yield_if_due();
    if ((v & mask) != value) return polls;
    if (counted) --polls;
    if (!quiet) continue;

    // Nothing changes before the horizon: each poll that ends before it
    // reads v, takes no exception and does not reach the end of the slice.
    Time horizon = std::min(scheduler_.next(), steady);
    horizon = std::min(horizon, yield_at_);
    if (horizon == kNever && !counted) {
      report("the processor polls a register that nothing will change");
      std::fprintf(stderr, "virtual board: processor polls for ever outside a run\n");
      std::abort();
    }
    const Time poll = bus_time_;
    if (horizon <= now() + poll) continue;
    // The polls that end before the horizon; a 32-bit division when the
    // span allows, the common case, costs half as much.
    const Time span = horizon - now() - 1;
    std::uint64_t skip = span <= 0xFFFFFFFF && poll <= 0xFFFFFFFF
                             ? static_cast<std::uint32_t>(span) / static_cast<std::uint32_t>(poll)
                             : span / poll;
    if (counted) skip = std::min<std::uint64_t>(skip, polls);
    if (skip == 0) continue;
    if (bus_.recorder) bus_.record_reads(addr, v, now() + poll, poll, skip);
    scheduler_.advance_to(now() + skip * poll);
    if (counted) polls -= static_cast<std::uint32_t>(skip);
  }
}

void Machine::wait_for_interrupt() {
  // Every caller waits again at once when it is woken with nothing to take
  // (the idle loop, a stop), and that costs no virtual time: inside a run,
  // such a wake goes on waiting here.
  for (;;) {
    if (exceptions_.can_preempt()) {
      host_core_.take_pending();
      yield_if_due();
      return;
    }
    const Time target = std::min(scheduler_.next(), yield_at_);
    if (target == kNever) {
      report("the processor waits for an interrupt that nothing will raise");
      std::fprintf(stderr, "virtual board: processor waits forever outside a run\n");
      std::abort();
    }
    scheduler_.advance_to(std::max(target, now()));
    if (!in_firmware_ || now() >= yield_at_ || exceptions_.can_preempt()) return interrupt_point();
  }
}

void Machine::stop_here(const char *where) {
  note_stop(where);
  wait_for_interrupt();
}

void Machine::note_stop(const std::string &where) {
  if (stop_where_ != where) {
    stop_where_ = where;
    for (Listener *l : listeners_) l->stopped(now(), stop_where_);
  }
}

void Machine::bus_fault(const BusFault &fault) {
  char text[64];
  std::snprintf(text, sizeof text, "bus fault on %s of 0x%08X: ", fault.write ? "write" : "read", fault.addr);
  report(text + fault.reason);
  exceptions_.pend(EXC_HARDFAULT);
}

// ---- what the models and boards report ------------------------------------

void Machine::add_listener(Listener &l) {
  listeners_.push_back(&l);
  for (auto &f : listeners_changed_) f();
}

void Machine::remove_listener(Listener &l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &l), listeners_.end());
  for (auto &f : listeners_changed_) f();
}

bool Machine::pin_watched(std::string_view pin) const {
  for (const Listener *l : listeners_)
    if (l->watches_pin(pin)) return true;
  return false;
}

void Machine::report(const std::string &text) {
  if (bus_.peeking()) return;  // a debugger's read, not the firmware's
  diagnostics_.push_back(text);
  for (Listener *l : listeners_) l->diagnostic(now(), text);
}

void Machine::emit_pin(std::string_view pin, int level) {
  for (Listener *l : listeners_) l->pin_changed(now(), pin, level);
}

void Machine::emit_uart(int port, std::uint8_t byte) {
  for (Listener *l : listeners_) l->uart_byte(now(), port, byte);
}

void Machine::emit_button(std::string_view button, int pressed) {
  for (Listener *l : listeners_) l->button(now(), button, pressed);
}

void Machine::emit_analog_input(unsigned input, double volts) {
  for (Listener *l : listeners_) l->analog_input(now(), input, volts);
}

void Machine::emit_contact(std::string_view button, int closed) {
  for (Listener *l : listeners_) l->contact(now(), button, closed);
}

}  // namespace sim
