// The exception model of the Cortex-M4 core: which exceptions are pending,
// enabled and active, their priorities, PRIMASK and BASEPRI, and the one
// priority logic the whole core shares. The NVIC and SCB registers are
// views onto this state. A core that runs the firmware (the host core, or
// an instruction-level core) drives it at its interrupt points: it asks
// can_preempt(), enters the handler of acknowledge() and, when the handler
// is done, calls exception_return().
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "regs/memmap.h"
#include "regs/nvic.h"
#include "regs/scb.h"
#include "sim/core/scheduler.h"
#include "sim/kernel_view/kernel_events.h"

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
  // Peripheral interrupt n has returned (the NVIC pends it again whose line
  // is still high). A system exception's return tells no one.
  std::function<void(unsigned n)> returned;
  // Tells the kernel view of each exception that becomes pending, at the
  // scheduler's time, for its latency to entry (null: no one listens).
  void set_probe(kview::KernelProbe *probe, const Scheduler &clock) {
    probe_ = probe;
    clock_ = &clock;
  }

  // ---- state, by exception number ------------------------------------------
  bool pending(unsigned n) const { return bit(pending_, n); }
  void set_pending(unsigned n, bool pending) {
    if (pending) return pend(n);
    set_bit(pending_, n, false);
    // Only the loss of the most urgent one changes the answer.
    if (n == urgent_) forget_urgent();
  }
  void pend(unsigned n) {
    if (sev_on_pend_ && n >= kIrq0 && !bit(pending_, n)) [[unlikely]]
      pend_event_ = true;
    if (probe_ && !bit(pending_, n)) [[unlikely]]
      probe_->exception_pended(clock_->now(), n);
    set_bit(pending_, n, true);
    // A kept answer stays right if the new one is compared with it (none
    // is more urgent than an unknown one).
    if (n < kIrq0 || enabled(n)) {
      const int p = priority_[n];
      if (p < urgent_priority_ || (p == urgent_priority_ && n < urgent_)) urgent_ = n, urgent_priority_ = p;
    }
  }
  // SCR's SEVONPEND: an interrupt that becomes pending, even a disabled
  // one, signals an event (what WFE waits for).
  void set_sev_on_pend(bool on) { sev_on_pend_ = on; }
  bool pend_event() const { return pend_event_; }
  // The event signalled by a pend, taken by the WFE it ends.
  void clear_pend_event() { pend_event_ = false; }
  // Peripheral interrupts; the system exceptions are always enabled.
  bool enabled(unsigned n) const { return bit(enabled_, n); }
  void set_enabled(unsigned n, bool enabled) {
    set_bit(enabled_, n, enabled);
    if (pending(n)) forget_urgent();
  }
  // The priority byte of an exception of configurable priority; a write
  // keeps the implemented bits. Reset, NMI and HardFault have none.
  std::uint8_t priority_byte(unsigned n) const {
    return n < kMaxExceptions && n > EXC_HARDFAULT ? static_cast<std::uint8_t>(priority_[n]) : 0;
  }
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
  int priority_of(unsigned n) const { return priority_[n]; }
  bool active(unsigned n) const;
  std::span<const unsigned> active_stack() const { return {active_.data(), depth_}; }  // outermost first
  unsigned ipsr() const { return depth_ == 0 ? 0 : active_[depth_ - 1]; }

  std::uint32_t primask() const { return primask_; }
  void set_primask(std::uint32_t v) {
    primask_ = v & 1;
    masks_changed();
  }
  std::uint32_t basepri() const { return basepri_; }
  // Written many times in every kernel call: kept inline.
  void set_basepri(std::uint32_t v) {
    basepri_ = v & NVIC_PRIORITY_MASK;
    masks_changed();
  }

  // ---- priority logic --------------------------------------------------------
  // The most urgent of the active exceptions, BASEPRI and PRIMASK.
  int execution_priority() const { return execution_priority_; }
  // The most urgent enabled pending exception, the masks aside (lower number
  // first at equal priority); kNone if nothing is pending. Kept until the
  // pending or enabled exceptions or a priority change.
  unsigned most_urgent_pending() const {
    if (urgent_priority_ == kUnknown) find_most_urgent();
    return urgent_;
  }
  // An enabled peripheral interrupt is pending.
  bool interrupt_pending() const;
  // An enabled exception is pending, whether or not it can preempt now:
  // what wakes a waiting processor even with PRIMASK set.
  bool any_pending() const;
  // The most urgent pending exception can preempt now. Asked at every
  // interrupt point: nothing pending is the common case, and then the kept
  // priority is less urgent than the kept execution priority: one compare.
  bool can_preempt() const {
    if (urgent_priority_ < execution_priority_) [[unlikely]] {
      if (urgent_priority_ != kUnknown) return true;
      find_most_urgent();
      return urgent_priority_ < execution_priority_;
    }
    return false;
  }

  // Makes the most urgent pending exception active if it can preempt now
  // and returns its number, or kNone. Called again after its handler
  // returns, this is tail-chaining: PendSV at the least urgent priority is
  // taken only when it is the most urgent pending exception.
  unsigned acknowledge() { return can_preempt() ? enter_most_urgent() : kNone; }
  // Finishes exception n, the innermost active one; the execution priority
  // falls back to that of the exceptions below it.
  void exception_return(unsigned n) {
    if (depth_ == 0 || active_[depth_ - 1] != n) return report_bad_return(n);
    --depth_;
    set_active_priority(priority_below_[depth_]);
    if (n >= kIrq0 && returned) returned(n);
  }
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
  // One bit per exception number, 64 to a word.
  static constexpr unsigned kWords = (kMaxExceptions + 63) / 64;
  using Bits = std::array<std::uint64_t, kWords>;
  static bool bit(const Bits &b, unsigned n) { return (b[n / 64] >> (n % 64)) & 1; }
  static void set_bit(Bits &b, unsigned n, bool v) {
    const std::uint64_t m = std::uint64_t{1} << (n % 64);
    b[n / 64] = v ? b[n / 64] | m : b[n / 64] & ~m;
  }
  // The pending exceptions that may be taken: the system exceptions and the
  // enabled interrupts, in word w.
  std::uint64_t takeable(unsigned w) const {
    static_assert(kIrq0 < 64);
    return pending_[w] & (enabled_[w] | (w == 0 ? (std::uint64_t{1} << kIrq0) - 1 : 0));
  }
  bool nothing_pending() const {
    std::uint64_t any = 0;
    for (std::uint64_t w : pending_) any |= w;
    return any == 0;
  }
  // The priority no pending exception has: above every execution priority.
  static constexpr int kNoPriority = INT_MAX;
  // The kept urgent priority when the most urgent must be found again: more
  // urgent than any, so that can_preempt() looks.
  static constexpr int kUnknown = INT_MIN;
  void forget_urgent() { urgent_priority_ = kUnknown; }

  unsigned enter_most_urgent() {
    const unsigned n = urgent_;
    set_bit(pending_, n, false);
    const int priority = urgent_priority_;
    // Most often nothing else is pending, and that is known at once.
    if (nothing_pending())
      urgent_ = kNone, urgent_priority_ = kNoPriority;
    else
      forget_urgent();
    active_[depth_] = n;
    priority_below_[depth_] = active_priority_;
    ++depth_;
    // It preempts: more urgent than the masks and every other active one.
    active_priority_ = execution_priority_ = priority;
    return n;
  }
  // Kept out of the way of a good return.
  [[gnu::cold, gnu::noinline]] void report_bad_return(unsigned n) const;
  void find_most_urgent() const;
  // BASEPRI 0 masks nothing; PRIMASK masks all but the fixed priorities.
  // Without branches, as every kernel call writes BASEPRI: a BASEPRI of 0
  // wraps to 255 and gives 256, the thread priority; PRIMASK set clears it.
  void masks_changed() {
    static_assert(kThreadPriority == 256 && NVIC_PRIORITY_MASK <= 0xFF);
    mask_priority_ = static_cast<int>((primask_ - 1u) & (((basepri_ - 1u) & 0xFFu) + 1u));
    execution_priority_ = std::min(active_priority_, mask_priority_);
  }
  void set_active_priority(int p) {
    active_priority_ = p;
    execution_priority_ = std::min(active_priority_, mask_priority_);
  }
  // After a priority change: the priorities of the active levels again.
  void priorities_changed();

  unsigned irq_count_;
  std::function<void(const std::string &)> report_;

  Bits pending_{}, enabled_{};
  bool sev_on_pend_ = false, pend_event_ = false;
  kview::KernelProbe *probe_ = nullptr;
  const Scheduler *clock_ = nullptr;
  // By exception number: the fixed priorities and the bytes of 4..15 and
  // the interrupts.
  std::array<std::int16_t, kMaxExceptions> priority_{};
  // The active exceptions in order of entry. None is entered twice (an
  // active one is never more urgent than the execution priority), so there
  // are at most as many as exception numbers.
  std::array<unsigned, kMaxExceptions> active_{};
  unsigned depth_ = 0;
  // The most urgent priority of the active exceptions, and beside each the
  // one of those below it: a return restores it at once.
  int active_priority_ = kThreadPriority;
  std::array<int, kMaxExceptions> priority_below_{};
  int mask_priority_ = kThreadPriority;       // the part of the execution priority BASEPRI and PRIMASK give
  int execution_priority_ = kThreadPriority;  // the lesser of the two, kept for can_preempt()
  mutable unsigned urgent_ = kNone;           // most_urgent_pending() kept
  mutable int urgent_priority_ = kUnknown;    //   and its priority
  std::uint32_t primask_ = 0, basepri_ = 0;
};

}  // namespace sim
