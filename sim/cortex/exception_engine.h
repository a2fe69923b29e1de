// The exception model of the Cortex-M4 core: which exceptions are pending,
// enabled and active, their priorities, PRIMASK and BASEPRI, and the one
// priority logic the whole core shares. The NVIC and SCB registers are
// views onto this state. A core that runs the firmware (the host core, or
// an instruction-level core) drives it at its interrupt points: it asks
// can_preempt(), enters the handler of acknowledge() and, when the handler
// is done, calls exception_return().
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "regs/memmap.h"
#include "regs/nvic.h"

namespace sim {

class ExceptionEngine {
 public:
  static constexpr unsigned kIrq0 = INT_IRQ0;
  static constexpr unsigned kMaxExceptions = kIrq0 + 160;
  static constexpr unsigned kNone = 0;  // no exception: there is no exception 0
  // Execution priority of thread mode with nothing masked: below every
  // configurable priority.
  static constexpr int kThreadPriority = 256;

  ExceptionEngine(unsigned irq_count, std::function<void(const std::string &)> report);

  unsigned irq_count() const { return irq_count_; }

  // ---- wiring --------------------------------------------------------------
  // Exception n has returned (the NVIC pends an interrupt again whose line
  // is still high).
  std::function<void(unsigned n)> returned;

  // ---- state, by exception number ------------------------------------------
  bool pending(unsigned n) const { return pending_[n]; }
  void set_pending(unsigned n, bool pending) {
    pending_[n] = pending;
    urgent_known_ = false;
  }
  void pend(unsigned n) {
    pending_[n] = true;
    urgent_known_ = false;
  }
  // Peripheral interrupts; the system exceptions are always enabled.
  bool enabled(unsigned n) const { return enabled_[n]; }
  void set_enabled(unsigned n, bool enabled) {
    enabled_[n] = enabled;
    urgent_known_ = false;
  }
  // The priority byte of an exception of configurable priority; a write
  // keeps the implemented bits.
  std::uint8_t priority_byte(unsigned n) const { return n < kMaxExceptions ? priority_[n] : 0; }
  void set_priority_byte(unsigned n, std::uint8_t priority);
  // The priority bytes of `count` exceptions from `first` as a register
  // holds them, first's in the low byte; and a write of them, which only
  // exceptions of configurable priority take.
  std::uint32_t priority_bytes(unsigned first, unsigned count) const;
  void write_priority_bytes(unsigned first, std::uint32_t value, unsigned count);
  // The peripheral interrupts and the system exceptions whose priority is
  // not fixed; reserved exception numbers have none.
  static bool has_configurable_priority(unsigned n);
  // Reset, NMI and HardFault have fixed priorities -3, -2, -1.
  int priority_of(unsigned n) const;
  bool active(unsigned n) const;
  const std::vector<unsigned> &active_stack() const { return active_; }  // outermost first
  unsigned ipsr() const { return active_.empty() ? 0 : active_.back(); }

  std::uint32_t primask() const { return primask_; }
  void set_primask(std::uint32_t v);
  std::uint32_t basepri() const { return basepri_; }
  // Written many times in every kernel call: kept inline.
  void set_basepri(std::uint32_t v) { basepri_ = v & NVIC_PRIORITY_MASK; }

  // ---- priority logic --------------------------------------------------------
  // The most urgent of the active exceptions, BASEPRI and PRIMASK.
  int execution_priority() const {
    int p = active_priority_;
    if (basepri_ != 0 && static_cast<int>(basepri_) < p) p = static_cast<int>(basepri_);
    if ((primask_ & 1) && p > 0) p = 0;
    return p;
  }
  // The most urgent enabled pending exception, the masks aside (lower number
  // first at equal priority); kNone if nothing is pending. Kept until the
  // pending or enabled exceptions or a priority change.
  unsigned most_urgent_pending() const {
    if (!urgent_known_) find_most_urgent();
    return urgent_;
  }
  // An enabled peripheral interrupt is pending.
  bool interrupt_pending() const;
  // An enabled exception is pending, whether or not it can preempt now:
  // what wakes a waiting processor even with PRIMASK set.
  bool any_pending() const;
  // The most urgent pending exception can preempt now. Asked at every
  // interrupt point: nothing pending is the common case.
  bool can_preempt() const { return pending_.any() && pending_can_preempt(); }

  // Makes the most urgent pending exception active if it can preempt now
  // and returns its number, or kNone. Called again after its handler
  // returns, this is tail-chaining: PendSV at the least urgent priority is
  // taken only when it is the most urgent pending exception.
  unsigned acknowledge();
  // Finishes exception n, the innermost active one; the execution priority
  // falls back to that of the exceptions below it.
  void exception_return(unsigned n);
  // Drops exception n, just acknowledged, whose handler could not be
  // entered: inactive again, and not pended again by its line.
  void discard(unsigned n);

  // SVC: pends SVCall, or HardFault where SVCall cannot preempt now.
  void svc();
  // A kernel service callable from interrupts may not be called from a
  // handler more urgent than the kernel's ceiling; such a call is reported.
  void check_syscall_priority(const char *service, std::uint32_t ceiling) const;

  void reset();

 private:
  bool pending_can_preempt() const { return most_urgent_pending() != kNone && urgent_priority_ < execution_priority(); }
  void find_most_urgent() const;
  // After a change of the active exceptions or of a priority.
  void active_changed();

  unsigned irq_count_;
  std::function<void(const std::string &)> report_;

  std::bitset<kMaxExceptions> pending_, enabled_;
  std::array<std::uint8_t, kMaxExceptions> priority_{};  // bytes of 4..15 and the interrupts
  std::vector<unsigned> active_;                         // in order of entry
  int active_priority_ = kThreadPriority;                // the most urgent of them, kept
  mutable bool urgent_known_ = false;                    // most_urgent_pending() kept:
  mutable unsigned urgent_ = kNone;                      //   that exception
  mutable int urgent_priority_ = 0;                      //   and its priority
  std::uint32_t primask_ = 0, basepri_ = 0;
};

}  // namespace sim
