// One microcontroller on the virtual board: the event queue, the bus, the
// core, and the run control that resumes host-compiled firmware until the
// requested virtual time has passed. Peripheral models and the board around
// them attach to it; what they show goes to the listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/bus.h"
#include "sim/core/core.h"
#include "sim/core/scheduler.h"
#include "seam/fiber.h"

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
};

struct MachineConfig {
  unsigned irq_count;            // peripheral interrupts of the part
  std::uint32_t reset_hz = 16'000'000;
  unsigned bus_cycles = 3;       // processor cycles charged for one bus access
};

class Machine {
 public:
  explicit Machine(const MachineConfig &config);
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // The machine that host firmware talks to (the last one constructed).
  static Machine &active();

  Scheduler &scheduler() { return scheduler_; }
  Bus &bus() { return bus_; }
  Core &core() { return core_; }
  Time now() const { return scheduler_.now(); }

  // Processor clock, as system control computes it from its registers.
  std::uint32_t cpu_hz() const { return cpu_hz_; }
  void set_cpu_hz(std::uint32_t hz);
  // Models clocked by the system clock re-time their events when it changes.
  void on_clock_change(std::function<void()> f) { clock_listeners_.push_back(std::move(f)); }

  // --- run control --------------------------------------------------------
  // The image's vector table; entry 1 is its reset handler.
  void set_vectors(const Handler *table, unsigned count);
  // Runs the firmware from reset (on a context of its own) until the time t;
  // later calls resume it. Returns early only if nothing can happen any more.
  void run_until(Time t);
  void run_for(Time duration) { run_until(now() + duration); }
  // Lets time pass without firmware running its own code (tests that drive
  // drivers directly): events fire and exceptions are taken here.
  void advance(Time duration);

  bool stopped() const { return !stop_where_.empty(); }
  const std::string &stop_where() const { return stop_where_; }
  const std::vector<std::string> &diagnostics() const { return diagnostics_; }

  // --- what the firmware does (through seam/host_calls.h) ------------------------
  std::uint32_t cpu_read(std::uint32_t addr, unsigned size);
  void cpu_write(std::uint32_t addr, std::uint32_t value, unsigned size);
  void cpu_cycles(std::uint32_t cycles);
  void interrupt_point();
  void wait_for_interrupt();
  void stop_here(const char *where);
  void check_syscall_priority(const char *service, std::uint32_t ceiling);

  // --- what the models and boards report ----------------------------------
  void add_listener(Listener &l) { listeners_.push_back(&l); }
  void remove_listener(Listener &l);
  void report(const std::string &text);
  void emit_pin(std::string_view pin, int level);
  void emit_uart(int port, std::uint8_t byte);
  void emit_button(std::string_view button, int pressed);
  void emit_analog_input(unsigned input, double volts);
  void emit_contact(std::string_view button, int closed);

  // Host address of the ROM routine at a ROM address (set by the ROM model).
  std::function<void *(std::uint32_t)> rom_lookup;


 private:
  void consume(std::uint64_t cycles);
  void yield_if_due();
  void bus_fault(const BusFault &fault);
  static void firmware_entry(void *self);

  MachineConfig config_;
  Scheduler scheduler_;
  Bus bus_;
  Core core_;
  std::uint32_t cpu_hz_;
  Time cycle_time_;  // one processor cycle

  const Handler *vectors_ = nullptr;
  std::unique_ptr<Fiber> firmware_;
  Fiber *resume_ = nullptr;  // where the firmware stopped when time was up
  Fiber *runner_ = nullptr;
  Time deadline_ = kNever;
  bool in_firmware_ = false;

  std::string stop_where_;
  std::vector<std::string> diagnostics_;
  std::vector<Listener *> listeners_;
  std::vector<std::function<void()>> clock_listeners_;
};

}  // namespace sim
