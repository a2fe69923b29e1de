/*
 * Decides which pending exception may run next and at what priority the core executes, a lower
 * number being more urgent. The search result is kept in urgent_ and urgent_priority_, and a
 * change that could make it wrong marks it unknown, so the next query searches again. Each active
 * level stores the priority of the levels below it, which lets a return restore it without a
 * search; a priority write rebuilds those stored values.
 */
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
  if (n < kMaxExceptions && n > EXC_HARDFAULT) priority_[n] = priority & NVIC_PRIORITY_MASK;
  priorities_changed();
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

bool ExceptionEngine::active(unsigned n) const {
  const std::span<const unsigned> stack = active_stack();
  return std::find(stack.begin(), stack.end(), n) != stack.end();
}

// ---- priority logic -----------------------------------------------------------

void ExceptionEngine::priorities_changed() {
  // Replays the entries from thread mode inwards. With active priorities 0x80 then 0x40, the
  // stored values become 256 and 0x80, and the active priority ends at 0x40. The minimum is needed
  // because a write can leave an outer exception more urgent than an inner one.
  int p = kThreadPriority;
  for (unsigned i = 0; i < depth_; ++i) {
    priority_below_[i] = p;
    p = std::min(p, priority_of(active_[i]));
  }
  set_active_priority(p);
  forget_urgent();
}

void ExceptionEngine::find_most_urgent() const {
  Bits takeable_bits;
  std::uint64_t any = 0;
  // With nothing takeable the scan is skipped and kNone is kept with kNoPriority, so can_preempt()
  // answers no without searching again.
  for (unsigned w = 0; w < kWords; ++w) any |= takeable_bits[w] = takeable(w);
  unsigned best = kNone;
  int best_priority = kNoPriority;
  for (unsigned w = 0; any != 0 && w < kWords; ++w) {
    // Clearing the lowest set bit visits exceptions in ascending number, which the tie rule below
    // relies on.
    for (std::uint64_t bits = takeable_bits[w]; bits != 0; bits &= bits - 1) {
      const unsigned n = 64 * w + static_cast<unsigned>(__builtin_ctzll(bits));
      // Strictly more urgent only: at equal priority the lower number wins.
      if (priority_[n] < best_priority) best = n, best_priority = priority_[n];
    }
  }
  urgent_ = best;
  urgent_priority_ = best_priority;
}

bool ExceptionEngine::interrupt_pending() const {
  for (unsigned w = 0; w < kWords; ++w)
    if (pending_[w] & enabled_[w] & (w == 0 ? ~((std::uint64_t{1} << kIrq0) - 1) : ~std::uint64_t{0})) return true;
  return false;
}

bool ExceptionEngine::any_pending() const {
  for (unsigned w = 0; w < kWords; ++w)
    if (takeable(w)) return true;
  return false;
}

// Only reports: exception_return() leaves before it pops anything, so the active stack stays as it
// was.
void ExceptionEngine::report_bad_return(unsigned n) const {
  if (!report_) return;
  if (depth_ == 0)
    report_("exception return in thread mode");
  else
    report_("return from exception " + std::to_string(n) + " while exception " + std::to_string(ipsr()) +
            " is the innermost active one");
}

// Does nothing unless n is the innermost active exception. The pending bit that acknowledge()
// cleared stays clear.
void ExceptionEngine::discard(unsigned n) {
  if (depth_ != 0 && active_[depth_ - 1] == n) {
    --depth_;
    set_active_priority(priority_below_[depth_]);
  }
}

void ExceptionEngine::svc() {
  // Equal priority is not enough: SVCall at 0x40 under BASEPRI 0x40 escalates, and so does any
  // SVCall priority with PRIMASK set, as that puts the execution priority at 0 or below.
  if (priority_of(EXC_SVCALL) < execution_priority()) {
    pend(EXC_SVCALL);
  } else {
    if (report_) report_("SVC executed where SVCall cannot be taken: escalated to HardFault");
    pend(EXC_HARDFAULT);
  }
}

void ExceptionEngine::check_syscall_priority(const char *service, std::uint32_t ceiling) const {
  // The handler's own priority counts, not BASEPRI or PRIMASK.
  const int handler_priority = active_priority_;
  // With a ceiling of 0x50, a handler at 0x40 is reported and one at 0x50 passes.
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
  pending_.fill(0);
  sev_on_pend_ = pend_event_ = false;
  enabled_.fill(0);
  priority_.fill(0);
  priority_[EXC_RESET] = -3;
  priority_[EXC_NMI] = -2;
  priority_[EXC_HARDFAULT] = -1;
  depth_ = 0;
  primask_ = 0;
  basepri_ = 0;
  // Cleared masks and an empty active stack bring the execution priority back to 256, and the kept
  // search result is dropped.
  masks_changed();
  priorities_changed();
}

}  // namespace sim
