// The core that runs host-compiled firmware: the firmware runs on a context
// of its own (a fiber) from its reset handler, and what it does reaches the
// machine through the seam (seam/host_calls.h) as the operations below. At
// an interrupt point the core takes every exception the engine
// acknowledges, most urgent first, calling its handler from the image's
// vector table: a handler that preempts runs nested on the current host
// stack, and its return is the exception return, after which the next
// pending one tail-chains. A run is a slice of virtual time: at its end the
// firmware's context yields back to the runner's.
#pragma once

#include <cstdint>
#include <memory>

#include "seam/fiber.h"
#include "sim/machine/machine.h"

namespace sim {

using Handler = void (*)();

class HostCore : public Processor {
 public:
  explicit HostCore(Machine &machine);
  ~HostCore() override;
  HostCore(const HostCore &) = delete;
  HostCore &operator=(const HostCore &) = delete;

  // The host core that host firmware talks to (the last one constructed).
  // Asked at every access the firmware makes: the seam's calls carry no
  // board of their own.
  static HostCore &active() {
    if (!active_) no_board();
    return *active_;
  }
  // The same, or null when there is none (code that may also run without a
  // board).
  static HostCore *current() { return active_; }

  Machine &machine() { return m_; }

  // The image's vector table; entry 1 is its reset handler.
  void set_vectors(const Handler *table, unsigned count);
  // Runs the firmware from reset (on a context of its own) until the time t;
  // later calls resume it. Returns early only if nothing can happen any more.
  void run_until(Time t) override;
  // Lets time pass without firmware running its own code (tests that drive
  // drivers directly): events fire and exceptions are taken here.
  void advance(Time duration);

  // --- what the firmware does (through seam/host_calls.h) ------------------------
  std::uint32_t cpu_read(std::uint32_t addr, unsigned size);
  void cpu_write(std::uint32_t addr, std::uint32_t value, unsigned size);
  // A mask write or a barrier costs a cycle or a few, most often with no
  // event inside them or at their end.
  void cpu_cycles(std::uint32_t cycles) {
    const Time span = cycles * m_.cycle_time();
    if (scheduler_.next() <= scheduler_.now() + span) return cpu_cycles_until(scheduler_.now() + span);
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
    if (exceptions_.can_preempt()) take_pending();
    yield_if_due();
  }
  void wait_for_interrupt();
  void stop_here(const char *where);

  // Takes every exception that can preempt, tail-chaining, until none can.
  void take_pending();
  // The SVC instruction: SVCall (or HardFault) is taken at once.
  void svc();
  // Finishes the innermost active exception, for a handler that leaves it
  // on another host context (see kx_core_exception_return).
  void exception_return();

 private:
  [[noreturn]] static void no_board();
  static void firmware_entry(void *self);
  void cpu_cycles_until(Time end);
  void yield_if_due() {
    if (scheduler_.now() >= yield_at_) yield_to_runner();
  }
  void yield_to_runner();
  std::uint32_t poll_while(std::uint32_t addr, std::uint32_t mask, std::uint32_t value, bool counted,
                           std::uint32_t polls);

  // The seam functions of host firmware reach the board through this
  // pointer; it is the one piece of process state the virtual board keeps.
  static inline HostCore *active_ = nullptr;

  Machine &m_;
  // The machine's parts every access of the firmware uses.
  Scheduler &scheduler_;
  ExceptionEngine &exceptions_;
  const Handler *vectors_ = nullptr;
  unsigned vector_count_ = 0;
  std::unique_ptr<seam::Fiber> firmware_;
  seam::Fiber *resume_ = nullptr;  // where the firmware stopped when time was up
  seam::Fiber *runner_ = nullptr;
  // The end of the run's slice while the firmware runs, kNever outside it:
  // the one compare of every interrupt point.
  Time yield_at_ = kNever;
  bool in_firmware_ = false;
  bool step_polls_ = false;
};

}  // namespace sim
