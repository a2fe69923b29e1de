#include "sim/cortex/exception_engine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>

#include "regs/nvic.h"
#include "regs/scb.h"

namespace sim {

ExceptionEngine::ExceptionEngine(unsigned irq_count, std::function<void(const std::string &)> report)
    : irq_count_(irq_count), report_(std::move(report)) {
  reset();
}

// ---- state ------------------------------------------------------------------

void ExceptionEngine::set_priority_byte(unsigned n, std::uint8_t priority) {
  if (n < kMaxExceptions) priority_[n] = priority & NVIC_PRIORITY_MASK;
  active_changed();
  urgent_known_ = false;
}

std::uint32_t ExceptionEngine::priority_bytes(unsigned first, unsigned count) const {
  std::uint32_t v = 0;
  for (unsigned i = 0; i < count; ++i) v |= std::uint32_t{priority_byte(first + i)} << (8 * i);
  return v;
}

void ExceptionEngine::write_priority_bytes(unsigned first, std::uint32_t value, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (has_configurable_priority(first + i)) set_priority_byte(first + i, (value >> (8 * i)) & 0xFF);
}

bool ExceptionEngine::has_configurable_priority(unsigned n) {
  static constexpr unsigned kSystem[] = {EXC_MEMMANAGE, EXC_BUSFAULT, EXC_USAGEFAULT, EXC_SVCALL,
                                         EXC_DEBUGMON,  EXC_PENDSV,   EXC_SYSTICK};
  return n >= kIrq0 || std::find(std::begin(kSystem), std::end(kSystem), n) != std::end(kSystem);
}

int ExceptionEngine::priority_of(unsigned n) const {
  switch (n) {
    case EXC_RESET: return -3;
    case EXC_NMI: return -2;
    case EXC_HARDFAULT: return -1;
    default: return priority_[n];
  }
}

bool ExceptionEngine::active(unsigned n) const { return std::find(active_.begin(), active_.end(), n) != active_.end(); }

void ExceptionEngine::set_primask(std::uint32_t v) { primask_ = v & 1; }

// ---- priority logic -----------------------------------------------------------

// The execution priority is asked at every interrupt point where something
// is pending; the part the active exceptions give is kept.
void ExceptionEngine::active_changed() {
  int p = kThreadPriority;
  for (unsigned n : active_) p = std::min(p, priority_of(n));
  active_priority_ = p;
}

void ExceptionEngine::find_most_urgent() const {
  unsigned best = kNone;
  int best_priority = INT_MAX;
  for (unsigned n = pending_._Find_first(); n < kMaxExceptions; n = pending_._Find_next(n)) {
    if (n >= kIrq0 && !enabled_[n]) continue;
    // Strictly more urgent only: at equal priority the lower number wins.
    if (priority_of(n) < best_priority) best = n, best_priority = priority_of(n);
  }
  urgent_ = best;
  urgent_priority_ = best_priority;
  urgent_known_ = true;
}

bool ExceptionEngine::interrupt_pending() const {
  for (unsigned n = pending_._Find_next(kIrq0 - 1); n < kMaxExceptions; n = pending_._Find_next(n))
    if (enabled_[n]) return true;
  return false;
}

bool ExceptionEngine::any_pending() const {
  for (unsigned n = pending_._Find_first(); n < kMaxExceptions; n = pending_._Find_next(n))
    if (n < kIrq0 || enabled_[n]) return true;
  return false;
}

unsigned ExceptionEngine::acknowledge() {
  // Asked again after every handler: most often nothing is left pending.
  if (pending_.none()) return kNone;
  const unsigned n = most_urgent_pending();
  if (n == kNone || urgent_priority_ >= execution_priority()) return kNone;
  pending_[n] = false;
  urgent_known_ = false;
  active_.push_back(n);
  // The exception entered is the innermost: it can only raise the priority.
  active_priority_ = std::min(active_priority_, urgent_priority_);
  return n;
}

void ExceptionEngine::exception_return(unsigned n) {
  if (active_.empty()) {
    if (report_) report_("exception return in thread mode");
    return;
  }
  if (active_.back() != n) {
    if (report_)
      report_("return from exception " + std::to_string(n) + " while exception " + std::to_string(active_.back()) +
              " is the innermost active one");
    return;
  }
  active_.pop_back();
  active_changed();
  if (returned) returned(n);
}

void ExceptionEngine::discard(unsigned n) {
  if (!active_.empty() && active_.back() == n) active_.pop_back();
  active_changed();
}

void ExceptionEngine::svc() {
  if (priority_of(EXC_SVCALL) < execution_priority()) {
    pend(EXC_SVCALL);
  } else {
    if (report_) report_("SVC executed where SVCall cannot be taken: escalated to HardFault");
    pend(EXC_HARDFAULT);
  }
}

void ExceptionEngine::check_syscall_priority(const char *service, std::uint32_t ceiling) const {
  // The handler's own priority counts, not BASEPRI or PRIMASK.
  int handler_priority = kThreadPriority;
  for (unsigned n : active_) handler_priority = std::min(handler_priority, priority_of(n));
  if (handler_priority < static_cast<int>(ceiling)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%s called from exception %u at priority 0x%02X, more urgent than the kernel's ceiling 0x%02X",
                  service, ipsr(), static_cast<unsigned>(handler_priority & 0xFF), ceiling);
    if (report_) report_(text);
  }
}

// ---- reset ----------------------------------------------------------------------

void ExceptionEngine::reset() {
  pending_.reset();
  enabled_.reset();
  urgent_known_ = false;
  priority_.fill(0);
  active_.clear();
  active_changed();
  primask_ = 0;
  basepri_ = 0;
}

}  // namespace sim
