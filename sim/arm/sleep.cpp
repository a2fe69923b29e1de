/*
 * Recognises a WFI or WFE by the bytes just before the PC, then moves time from event to event
 * until something wakes the processor.
 */
#include "sim/arm/sleep.h"

#include <algorithm>

namespace sim {

bool Sleep::stopped_after(const std::uint8_t *code, ExceptionEngine &e) {
  if (!code) return false;
  // The halfwords are little-endian; a 16-bit form shows in the last one alone, a wide form needs
  // both.
  const std::uint16_t last = code[2] | code[3] << 8, first = code[0] | code[1] << 8;
  const bool wfi = last == 0xBF30 || (first == 0xF3AF && last == 0x8003);
  const bool wfe = last == 0xBF20 || (first == 0xF3AF && last == 0x8002);
  if (!wfi && !wfe) return false;
  if (wfe && (event_ || e.pend_event())) {
    event_ = false;
    e.clear_pend_event();
  } else {
    sleeping_ = true;
    sleeping_for_event_ = wfe;
  }
  return true;
}

bool Sleep::until_woken(Machine &m, Time deadline) {
  ExceptionEngine &e = m.exceptions();
  while (!e.any_pending() && !(sleeping_for_event_ && e.pend_event())) {
    const Time target = std::min(m.scheduler().next(), deadline);
    if (target == kNever || m.now() >= deadline) return false;
    // An event already overdue must not take time backwards, hence the max with now.
    m.scheduler().advance_to(std::max(target, m.now()));
  }
  sleeping_ = false;
  event_ = false;
  if (sleeping_for_event_) e.clear_pend_event();
  return true;
}

}  // namespace sim
