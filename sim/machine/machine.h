// One microcontroller on the virtual board: the event queue, the bus, the
// Cortex-M4 core (its exception engine, NVIC, SCB, SysTick and FPU control,
// and the host core that calls the firmware's handlers), and the run
// control that resumes host-compiled firmware until the requested virtual
// time has passed. Peripheral models and the board around
// them attach to it; what they show goes to the listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "seam/fiber.h"
#include "sim/core/bus.h"
#include "sim/core/clock.h"
#include "sim/core/register_block.h"
#include "sim/core/scheduler.h"
#include "sim/cortex/exception_engine.h"
#include "sim/cortex/fpu.h"
#include "sim/cortex/host_core.h"
#include "sim/cortex/nvic.h"
#include "sim/cortex/scb.h"
#include "sim/cortex/system_control_space.h"
#include "sim/cortex/systick.h"
#include "sim/kernel_view/kernel_events.h"

namespace sim {

using seam::Fiber;

// What a person or a test watches. All times are virtual.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void pin_changed(Time, std::string_view /*pin*/, int /*level*/) {}
  virtual void uart_byte(Time, int /*port*/, std::uint8_t /*byte*/) {}
  virtual void stopped(Time, std::string_view /*where*/) {}
  virtual void diagnostic(Time, std::string_view /*text*/) {}
  // What is done to the board: a button pressed (1) or released (0), an
  // analog input set; and a button's contact as its pin sees it, bounce
  // included (1 closed).
  virtual void button(Time, std::string_view /*button*/, int /*pressed*/) {}
  virtual void analog_input(Time, unsigned /*input*/, double /*volts*/) {}
  virtual void contact(Time, std::string_view /*button*/, int /*closed*/) {}
  // Whether pin_changed must hear every change of `pin`. A pin no listener
  // watches may carry a serial character or a timer's pulses whole, without
  // an event per edge. The answer must not change while the listener is
  // added: the board asks when listeners come and go.
  virtual bool watches_pin(std::string_view /*pin*/) const { return true; }
};

// A core that runs the image's own instructions: the machine's run control
// hands it the time up to which to run.
class Processor {
 public:
  virtual ~Processor() = default;
  // Runs until the time t; returns early only if nothing can happen any more.
  virtual void run_until(Time t) = 0;
};

struct MachineConfig {
  unsigned irq_count;                   // peripheral interrupts of the part
  std::uint32_t reset_hz = 16'000'000;  // the clock of a machine no part has handed its system clock
  unsigned bus_cycles = 3;              // processor cycles charged for one bus access
};

class Machine {
 public:
  explicit Machine(const MachineConfig &config);
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // The machine that host firmware talks to (the last one constructed).
  // Asked at every access the firmware makes.
  static Machine &active() {
    if (!active_) no_board();
    return *active_;
  }

  // The machine host firmware talks to, or null when there is none (code
  // that may also run without a board).
  static Machine *current() { return active_; }

  Scheduler &scheduler() { return scheduler_; }
  Bus &bus() { return bus_; }
  // The core's models. Peripheral interrupt lines go to the NVIC; PRIMASK,
  // BASEPRI and the state of every exception are the engine's.
  ExceptionEngine &exceptions() { return exceptions_; }
  Nvic &nvic() { return nvic_; }
  Scb &scb() { return scb_; }
  SysTick &systick() { return systick_; }
  Fpu &fpu() { return fpu_; }
  HostCore &host_core() { return host_core_; }
  Time now() const { return scheduler_.now(); }

  // The system clock the processor runs from: the part hands over its
  // system-control model's, and the processor follows its changes before
  // any model does. A machine without a part (the core alone, in tests)
  // runs from a fixed clock of the configuration's reset frequency.
  void run_from(const Clock &system_clock);
  const Clock &system_clock() const { return *system_clock_; }
  std::uint32_t cpu_hz() const { return system_clock_->hz(); }

  // --- run control --------------------------------------------------------
  // The image's vector table; entry 1 is its reset handler.
  void set_vectors(const Handler *table, unsigned count);
  // Runs the firmware from reset (on a context of its own) until the time t;
  // later calls resume it. Returns early only if nothing can happen any more.
  void run_until(Time t);
  void run_for(Time duration) { run_until(now() + duration); }
  // Runs the image on this core instead of host-compiled firmware.
  void set_processor(Processor *p) { processor_ = p; }
  // Lets time pass without firmware running its own code (tests that drive
  // drivers directly): events fire and exceptions are taken here.
  void advance(Time duration);

  // The kernel view: told of the host kernel's calls, of every exception
  // the host core takes, and of every exception that becomes pending, on
  // either core (null: off, and nothing is told).
  void set_kernel_probe(kview::KernelProbe *p) {
    kernel_probe_ = p;
    host_core_.set_probe(p, scheduler_);
    exceptions_.set_probe(p, scheduler_);
  }
  kview::KernelProbe *kernel_probe() const { return kernel_probe_; }

  bool stopped() const { return !stop_where_.empty(); }
  const std::string &stop_where() const { return stop_where_; }
  const std::vector<std::string> &diagnostics() const { return diagnostics_; }

  // --- what the firmware does (through seam/host_calls.h) ------------------------
  std::uint32_t cpu_read(std::uint32_t addr, unsigned size);
  void cpu_write(std::uint32_t addr, std::uint32_t value, unsigned size);
  // A mask write or a barrier costs a cycle or a few, most often with no
  // event inside them or at their end.
  void cpu_cycles(std::uint32_t cycles) {
    const Time span = cycles * cycle_time_;
    if (scheduler_.next() <= now() + span) return cpu_cycles_until(now() + span);
    scheduler_.advance_by(span);
    interrupt_point();
  }
  // A poll loop: reads the word at addr, as cpu_read does, until its bits
  // under mask no longer read `value`. The counted form makes at most
  // max_polls reads and returns the polls left: max_polls less the reads
  // that saw `value`, 0 when it gave up.
  //
  // Polls that cannot see a change are not made one by one: until the next
  // event, the end of the run's slice, or a change the model foresees
  // (Device::steady_until), every poll would read the same value and take
  // no exception, so time jumps to the last of them at once. The poll that
  // may see a change is made for real: virtual time, the exceptions taken
  // and the count of polls are those of polling one by one.
  void wait_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value);
  std::uint32_t wait_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value, std::uint32_t max_polls);
  // Every poll of wait_while made one by one (to show that the jumps change
  // nothing).
  void set_step_polls(bool step) { step_polls_ = step; }
  bool step_polls() const { return step_polls_; }
  void interrupt_point() {
    if (exceptions_.can_preempt()) host_core_.take_pending();
    yield_if_due();
  }
  void wait_for_interrupt();
  void stop_here(const char *where);

  // --- what a core that runs the image's instructions does ------------------
  // A processor access, its bus cycles charged; no interrupt point (the
  // core takes exceptions at its own boundaries).
  std::uint32_t timed_read(std::uint32_t addr, unsigned size);
  void timed_write(std::uint32_t addr, std::uint32_t value, unsigned size);
  // Processor cycles pass: the events that fall in them fire.
  void advance_cycles(std::uint64_t cycles) { consume(cycles); }
  unsigned bus_cycles() const { return config_.bus_cycles; }
  // The processor stopped for good at `where`: told to the listeners once.
  void note_stop(const std::string &where);

  // --- what the models and boards report ----------------------------------
  void add_listener(Listener &l);
  void remove_listener(Listener &l);
  bool pin_watched(std::string_view pin) const;
  // Called after a listener comes or goes.
  void on_listeners_changed(std::function<void()> f) { listeners_changed_.push_back(std::move(f)); }
  void report(const std::string &text);
  // A report function for the models' register blocks: it reports here.
  Report reporter() {
    return [this](const std::string &text) { report(text); };
  }
  void emit_pin(std::string_view pin, int level);
  void emit_uart(int port, std::uint8_t byte);
  void emit_button(std::string_view button, int pressed);
  void emit_analog_input(unsigned input, double volts);
  void emit_contact(std::string_view button, int closed);

  // Host address of the ROM routine at a ROM address (set by the ROM model).
  std::function<void *(std::uint32_t)> rom_lookup;

 private:
  [[noreturn]] static void no_board();
  void clock_changed();
  void consume(std::uint64_t cycles);
  void cpu_cycles_until(Time end);
  void yield_if_due() {
    if (now() >= yield_at_) yield_to_runner();
  }
  void yield_to_runner();
  std::uint32_t poll_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value, bool counted,
                           std::uint32_t polls);
  void bus_fault(const BusFault &fault);
  static void firmware_entry(void *self);

  // The seam functions of host firmware reach the board through this
  // pointer; it is the one piece of process state the virtual board keeps.
  static inline Machine *active_ = nullptr;

  MachineConfig config_;
  Scheduler scheduler_;
  Bus bus_;
  ExceptionEngine exceptions_;
  Nvic nvic_;
  Scb scb_;
  SysTick systick_;
  Fpu fpu_;
  UnmodelledCoreRegisters unmodelled_core_;
  HostCore host_core_;
  Clock reset_clock_;
  const Clock *system_clock_;
  Time cycle_time_;  // one processor cycle
  Time bus_time_;    // one bus access: bus_cycles of them, kept for every access

  const Handler *vectors_ = nullptr;
  Processor *processor_ = nullptr;
  std::unique_ptr<Fiber> firmware_;
  Fiber *resume_ = nullptr;  // where the firmware stopped when time was up
  Fiber *runner_ = nullptr;
  // The end of the run's slice while the firmware runs, kNever outside it:
  // the one compare of every interrupt point.
  Time yield_at_ = kNever;
  bool in_firmware_ = false;
  bool step_polls_ = false;
  kview::KernelProbe *kernel_probe_ = nullptr;

  std::string stop_where_;
  std::vector<std::string> diagnostics_;
  std::vector<Listener *> listeners_;
  std::vector<std::function<void()>> listeners_changed_;
};

}  // namespace sim
