// The core that runs host-compiled firmware. At an interrupt point it takes
// every exception the engine acknowledges, most urgent first, calling its
// handler from the image's vector table: a handler that preempts runs
// nested on the current host stack, and its return is the exception
// return, after which the next pending one tail-chains.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/cortex/exception_engine.h"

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

 private:
  ExceptionEngine &exceptions_;
  std::function<void(const std::string &)> report_;
  const Handler *vectors_ = nullptr;
  unsigned vector_count_ = 0;
};

}  // namespace sim
