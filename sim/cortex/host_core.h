// The core that runs host-compiled firmware. At an interrupt point it takes
// every exception the engine acknowledges, most urgent first, calling its
// handler from the image's vector table: a handler that preempts runs
// nested on the current host stack, and its return is the exception
// return, after which the next pending one tail-chains.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/scheduler.h"
#include "sim/cortex/exception_engine.h"
#include "sim/kernel_view/kernel_events.h"

namespace sim {

using Handler = void (*)();

class HostCore {
 public:
  HostCore(ExceptionEngine &exceptions, std::function<void(const std::string &)> report);

  void set_vectors(const Handler *table, unsigned count);

  // Takes every exception that can preempt, tail-chaining, until none can.
  void take_pending();
  // The SVC instruction: SVCall (or HardFault) is taken at once.
  void svc();
  // Finishes the innermost active exception, for a handler that leaves it
  // on another host context (see kx_core_exception_return).
  void exception_return();
  // Tells the kernel view of every exception entered and returned, at the
  // scheduler's time (null: no one listens).
  void set_probe(kview::KernelProbe *probe, const Scheduler &clock) {
    probe_ = probe;
    clock_ = &clock;
  }

 private:
  ExceptionEngine &exceptions_;
  std::function<void(const std::string &)> report_;
  const Handler *vectors_ = nullptr;
  unsigned vector_count_ = 0;
  kview::KernelProbe *probe_ = nullptr;
  const Scheduler *clock_ = nullptr;
};

}  // namespace sim
