// One microcontroller on the virtual board: virtual time and the event
// queue, the bus, the Cortex-M4 core's models (its exception engine, NVIC,
// SCB, SysTick, FPU control and cycle counter), and the processor that runs the image
// (the host core, sim/machine/host_core.h, or the arm core, sim/arm), which
// the machine hands the time up to which to run. Peripheral models and the
// board around them attach to it; what they show goes to the listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/bus.h"
#include "sim/core/clock.h"
#include "sim/core/register_block.h"
#include "sim/core/scheduler.h"
#include "sim/cortex/dwt.h"
#include "sim/cortex/exception_engine.h"
#include "sim/cortex/fpu.h"
#include "sim/cortex/nvic.h"
#include "sim/cortex/scb.h"
#include "sim/cortex/system_control_space.h"
#include "sim/cortex/systick.h"
#include "sim/kernel_view/kernel_events.h"

namespace sim {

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
  // A signal that varies in time put on an analog input, as its SIGNAL; and
  // the volts it carried at a conversion's instant.
  virtual void analog_signal(Time, unsigned /*input*/, std::string_view /*description*/) {}
  virtual void analog_sample(Time, unsigned /*input*/, double /*volts*/) {}
  virtual void contact(Time, std::string_view /*button*/, int /*closed*/) {}
  // Whether pin_changed must hear every change of `pin`. A pin no listener
  // watches may carry a serial character or a timer's pulses whole, without
  // an event per edge. The answer must not change while the listener is
  // added: the board asks when listeners come and go.
  virtual bool watches_pin(std::string_view /*pin*/) const { return true; }
};

// A core that runs the image: the machine hands it the time up to which
// to run.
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

  Scheduler &scheduler() { return scheduler_; }
  Bus &bus() { return bus_; }
  // The core's models. Peripheral interrupt lines go to the NVIC; PRIMASK,
  // BASEPRI and the state of every exception are the engine's.
  ExceptionEngine &exceptions() { return exceptions_; }
  Nvic &nvic() { return nvic_; }
  Scb &scb() { return scb_; }
  SysTick &systick() { return systick_; }
  Fpu &fpu() { return fpu_; }
  Dwt &dwt() { return dwt_; }
  Time now() const { return scheduler_.now(); }

  // The system clock the processor runs from: the part hands over its
  // system-control model's, and the processor follows its changes before
  // any model does. A machine without a part (the core alone, in tests)
  // runs from a fixed clock of the configuration's reset frequency.
  void run_from(const Clock &system_clock);
  const Clock &system_clock() const { return *system_clock_; }
  std::uint32_t cpu_hz() const { return system_clock_->hz(); }
  Time cycle_time() const { return cycle_time_; }  // one processor cycle
  Time bus_time() const { return bus_time_; }      // one bus access, its bus cycles included

  // --- run control --------------------------------------------------------
  // Runs the processor until the time t. Returns early only if nothing can
  // happen any more.
  void run_until(Time t);
  void run_for(Time duration) { run_until(now() + duration); }
  // The processor that runs the image; a core sets itself (null: none).
  void set_processor(Processor *p) { processor_ = p; }
  Processor *processor() const { return processor_; }

  // The kernel view: told of the host kernel's calls, of every exception
  // the host core takes, and of every exception that becomes pending, on
  // either core (null: off, and nothing is told).
  void set_kernel_probe(kview::KernelProbe *p) {
    kernel_probe_ = p;
    exceptions_.set_probe(p, scheduler_);
  }
  kview::KernelProbe *kernel_probe() const { return kernel_probe_; }

  bool stopped() const { return !stop_where_.empty(); }
  const std::string &stop_where() const { return stop_where_; }
  const std::vector<std::string> &diagnostics() const { return diagnostics_; }

  // --- what the processor does --------------------------------------------
  // A processor access, its bus cycles charged; no interrupt point (each
  // core takes exceptions at its own).
  std::uint32_t timed_read(std::uint32_t addr, unsigned size) {
    scheduler_.advance_by(bus_time_);
    return bus_.read(addr, size);
  }
  void timed_write(std::uint32_t addr, std::uint32_t value, unsigned size) {
    scheduler_.advance_by(bus_time_);
    bus_.write(addr, value, size);
  }
  // Processor cycles pass: the events that fall in them fire.
  // (Inline: the arm core calls it at every block.)
  void advance_cycles(std::uint64_t cycles) { scheduler_.advance_by(cycles * cycle_time_); }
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
  void emit_analog_signal(unsigned input, std::string_view description);
  void emit_analog_sample(unsigned input, double volts);
  void emit_contact(std::string_view button, int closed);

  // Host address of the ROM routine at a ROM address (set by the ROM model).
  std::function<void *(std::uint32_t)> rom_lookup;

 private:
  void clock_changed();
  void bus_fault(const BusFault &fault);

  MachineConfig config_;
  Scheduler scheduler_;
  Bus bus_;
  ExceptionEngine exceptions_;
  Nvic nvic_;
  Scb scb_;
  SysTick systick_;
  Fpu fpu_;
  Dwt dwt_;
  UnmodelledCoreRegisters unmodelled_core_;
  Clock reset_clock_;
  const Clock *system_clock_;
  Time cycle_time_;  // one processor cycle
  Time bus_time_;    // one bus access: bus_cycles of them, kept for every access

  Processor *processor_ = nullptr;
  kview::KernelProbe *kernel_probe_ = nullptr;

  std::string stop_where_;
  std::vector<std::string> diagnostics_;
  std::vector<Listener *> listeners_;
  std::vector<std::function<void()>> listeners_changed_;
};

}  // namespace sim
