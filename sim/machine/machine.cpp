/*
 * Wires the core's models to one bus, scheduler and exception engine, and passes what happens on
 * the board to the listeners. A processor access advances virtual time by the cached bus time and
 * then goes through the bus to a model. A fault comes back through a callback that reports it and
 * pends an exception. Clock changes refresh the cached times before the timers are told.
 */
#include "sim/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "regs/dwt.h"
#include "regs/fpu.h"
#include "regs/memmap.h"
#include "regs/nvic.h"
#include "regs/scb.h"
#include "regs/systick.h"

namespace sim {

// The clock lambdas read system_clock_, which is initialised after systick_ and dwt_, so neither
// model may call them while it is being constructed. cycle_time_ must likewise precede bus_time_,
// which is a multiple of it.
Machine::Machine(const MachineConfig &config)
    : config_(config),
      exceptions_(config.irq_count, reporter()),
      nvic_(exceptions_, reporter()),
      scb_(exceptions_, reporter()),
      systick_(
          scheduler_, [this] { return cpu_hz(); }, reporter()),
      fpu_(reporter()),
      dwt_(
          scheduler_, [this] { return cpu_hz(); }, reporter()),
      unmodelled_core_(SCS_BASE, reporter()),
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
  bus_.map(DEMCR, 4, dwt_.demcr(), "DWT");
  bus_.map(DWT_BASE, Dwt::kSize, dwt_, "DWT");
  bus_.map_fallback(SCS_BASE, kScsSize, unmodelled_core_, "system control space");
  bus_.clock = [this] { return now(); };
  bus_.on_fault = [this](const BusFault &f) { bus_fault(f); };
}

Machine::~Machine() = default;

// The frequencies are compared before the pointer moves, because cpu_hz() reads through it. Only
// the address is kept, so the clock must outlive its use here.
void Machine::run_from(const Clock &system_clock) {
  const bool changed = system_clock.hz() != cpu_hz();
  system_clock_ = &system_clock;
  system_clock.on_change([this, &system_clock] {
    // A clock that was replaced still holds this callback; its later changes must not touch the
    // processor's times.
    if (&system_clock == system_clock_) clock_changed();
  });
  if (changed) clock_changed();
}

void Machine::clock_changed() {
  cycle_time_ = cycles_to_time(1, cpu_hz());
  bus_time_ = config_.bus_cycles * cycle_time_;
  systick_.processor_clock_changed();
  dwt_.processor_clock_changed();
}

// ---- run control ----------------------------------------------------------

void Machine::run_until(Time t) {
  if (!processor_) {
    std::fprintf(stderr, "virtual board: no processor to run the image\n");
    std::abort();
  }
  processor_->run_until(t);
}

// ---- what the processor does ------------------------------------------------

void Machine::note_stop(const std::string &where) {
  // A core that stops again at the same place is not announced twice.
  if (stop_where_ != where) {
    stop_where_ = where;
    for (Listener *l : listeners_) l->stopped(now(), stop_where_);
  }
}

// The fault is only pended here; the host core takes it at the interrupt point that follows the
// access.
void Machine::bus_fault(const BusFault &fault) {
  char text[64];
  std::snprintf(text, sizeof text, "bus fault on %s of 0x%08X: ", fault.write ? "write" : "read", fault.addr);
  report(text + fault.reason);
  exceptions_.pend(EXC_HARDFAULT);
}

// ---- what the models and boards report ------------------------------------

void Machine::add_listener(Listener &l) {
  listeners_.push_back(&l);
  // Runs after the list has changed, so a callback that asks pin_watched() gets the new answer.
  for (auto &f : listeners_changed_) f();
}

void Machine::remove_listener(Listener &l) {
  // Listeners are not owned: each must be removed before it is destroyed, and not from inside a
  // notification, whose loop is walking this vector.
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
  // Repeated texts are kept too: HostCore::poll_while compares the size of this list to see
  // whether a poll reported anything.
  diagnostics_.push_back(text);
  for (Listener *l : listeners_) l->diagnostic(now(), text);
}

// The time is read here, so the caller must emit at the very instant of the change.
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

void Machine::emit_analog_signal(unsigned input, std::string_view description) {
  for (Listener *l : listeners_) l->analog_signal(now(), input, description);
}

void Machine::emit_analog_sample(unsigned input, double volts) {
  for (Listener *l : listeners_) l->analog_sample(now(), input, volts);
}

// As with the other emits, nothing is stored: a listener added later does not learn the present
// state.
void Machine::emit_contact(std::string_view button, int closed) {
  for (Listener *l : listeners_) l->contact(now(), button, closed);
}

}  // namespace sim
