/*
 * Keeps the interrupt controller, SysTick and system control registers, and runs the firmware's
 * exception handlers. Register writes, interrupt lines and the SysTick event only mark exceptions
 * in pending_; a handler runs when take_pending() is called, which svc() does itself.
 * take_pending() compares the most urgent pending exception with execution_priority(), which
 * follows from the active_ stack, BASEPRI and PRIMASK. SysTick is not stepped cycle by cycle: the
 * time of its next zero is stored, the count is worked out from it on demand, and a scheduler
 * event marks the wrap. set_vectors() must come first, or exceptions find empty vectors.
 */
#include "sim/core/core.h"

#include <climits>

#include "sim/core/hex.h"

namespace sim {

namespace {
// Offsets in the private peripheral block at 0xE000E000.
constexpr std::uint32_t kICTR = 0x004;
constexpr std::uint32_t kSYST_CSR = 0x010, kSYST_RVR = 0x014, kSYST_CVR = 0x018, kSYST_CALIB = 0x01C;
constexpr std::uint32_t kISER = 0x100, kICER = 0x180, kISPR = 0x200, kICPR = 0x280, kIABR = 0x300;
// The end offsets here and at kSHPR3_END are exclusive; the latter equals kSHCSR, the register
// that follows.
constexpr std::uint32_t kIPR = 0x400, kIPR_END = 0x5F0;
constexpr std::uint32_t kCPUID = 0xD00, kICSR = 0xD04, kVTOR = 0xD08, kAIRCR = 0xD0C, kSCR = 0xD10,
                        kCCR = 0xD14, kSHPR1 = 0xD18, kSHPR3_END = 0xD24, kSHCSR = 0xD24, kCFSR = 0xD28,
                        kHFSR = 0xD2C, kCPACR = 0xD88;
constexpr std::uint32_t kSTIR = 0xF00, kFPCCR = 0xF34, kFPCAR = 0xF38, kFPDSCR = 0xF3C;

constexpr std::uint32_t kCpuId = 0x410FC241;  // Cortex-M4 r0p1

// SysTick control bits
constexpr std::uint32_t kSysTickEnable = 1u << 0, kSysTickInt = 1u << 1, kSysTickCore = 1u << 2,
                        kSysTickCountFlag = 1u << 16;

// ICSR bits
constexpr std::uint32_t kNmiPendSet = 1u << 31, kPendSVSet = 1u << 28, kPendSVClr = 1u << 27,
                        kPendSTSet = 1u << 26, kPendSTClr = 1u << 25, kIsrPending = 1u << 22,
                        kRetToBase = 1u << 11;

}  // namespace

Core::Core(Scheduler &scheduler, unsigned irq_count, Hooks hooks)
    : scheduler_(scheduler),
      irq_count_(irq_count),
      hooks_(std::move(hooks)),
      systick_event_([this] { systick_wrap(); }) {}

// The table is kept by pointer and indexed by exception number, so it must outlive its use here;
// numbers from count on are treated as empty entries.
void Core::set_vectors(const Handler *table, unsigned count) {
  vectors_ = table;
  vector_count_ = count;
}

// ---- register map ---------------------------------------------------------

std::uint32_t Core::read(std::uint32_t offset, unsigned size) {
  if (offset >= kIPR && offset < kIPR_END) {
    std::uint32_t v = 0;
    // The lowest exception goes in the lowest byte: a word read at 0x404 returns exceptions 20 to
    // 23, which are IRQs 4 to 7.
    for (unsigned i = 0; i < size; ++i) v |= std::uint32_t{priority_byte(kIrq0 + offset - kIPR + i)} << (8 * i);
    return v;
  }
  if (offset >= kSHPR1 && offset < kSHPR3_END) {
    std::uint32_t v = 0;
    // The first byte belongs to exception 4, so offset 0xD1F is 4 + 7 = 11, SVCall.
    for (unsigned i = 0; i < size; ++i) v |= std::uint32_t{priority_byte(4 + offset - kSHPR1 + i)} << (8 * i);
    return v;
  }
  auto irq_word = [&](std::uint32_t base, const std::bitset<kMaxExceptions> &bits) {
    // Each byte of offset covers eight interrupts: base + 4 starts at exception 48, which is IRQ
    // 32. Bits past irq_count_ read as zero.
    const unsigned first = kIrq0 + (offset - base) * 8;
    std::uint32_t v = 0;
    for (unsigned i = 0; i < 32 && first + i < kIrq0 + irq_count_; ++i) v |= std::uint32_t{bits[first + i]} << i;
    return v;
  };
  if (offset >= kISER && offset < kISER + 0x40) return irq_word(kISER, enabled_);
  // The set and clear banks read back the same bits; they differ only when written.
  if (offset >= kICER && offset < kICER + 0x40) return irq_word(kICER, enabled_);
  if (offset >= kISPR && offset < kISPR + 0x40) return irq_word(kISPR, pending_);
  if (offset >= kICPR && offset < kICPR + 0x40) return irq_word(kICPR, pending_);
  if (offset >= kIABR && offset < kIABR + 0x40) {
    std::bitset<kMaxExceptions> act;
    for (unsigned n : active_) act[n] = true;
    return irq_word(kIABR, act);
  }
  switch (offset) {
    // The register holds the number of 32-interrupt words less one: 91 interrupts give 122 / 32 -
    // 1 = 2.
    case kICTR: return (irq_count_ + 31) / 32 - 1;
    case kSYST_CSR: {
      // The flag must be copied into the result before the next line clears it.
      std::uint32_t v = systick_ctrl_ | (systick_countflag_ ? kSysTickCountFlag : 0);
      systick_countflag_ = false;  // cleared by reading
      return v;
    }
    case kSYST_RVR: return systick_reload_;
    case kSYST_CVR: return systick_value();
    case kSYST_CALIB: return 0x80000000;  // no reference calibration value
    default: break;
  }
  if (offset >= 0xD00 && offset < 0xF00) return scb_read(offset);
  switch (offset) {
    case kFPCCR: return fpccr_;
    case kFPCAR: return fpcar_;
    case kFPDSCR: return fpdscr_;
    default: unmodelled(offset, false); return 0;
  }
}

void Core::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  if (offset >= kIPR && offset < kIPR_END) {
    // Only the top three bits are kept, so writing 0xFF reads back as 0xE0.
    for (unsigned i = 0; i < size; ++i) priority_byte(kIrq0 + offset - kIPR + i) = (value >> (8 * i)) & kPriorityMask;
    return;
  }
  if (offset >= kSHPR1 && offset < kSHPR3_END) {
    for (unsigned i = 0; i < size; ++i) {
      const unsigned n = 4 + offset - kSHPR1 + i;
      // Entries of reserved or fixed-priority exceptions read as zero.
      const bool configurable = (n >= 4 && n <= 6) || n == 11 || n == 12 || n == 14 || n == 15;
      if (configurable) priority_byte(n) = (value >> (8 * i)) & kPriorityMask;
    }
    return;
  }
  auto irq_bits = [&](std::uint32_t base, auto op) {
    const unsigned first = kIrq0 + (offset - base) * 8;
    for (unsigned i = 0; i < 32; ++i)
      if (value & (1u << i) && first + i < kIrq0 + irq_count_) op(first + i);
  };
  // Write-one-to-set and write-one-to-clear banks: zero bits change nothing.
  if (offset >= kISER && offset < kISER + 0x40) return irq_bits(kISER, [&](unsigned n) { enabled_[n] = true; });
  if (offset >= kICER && offset < kICER + 0x40) return irq_bits(kICER, [&](unsigned n) { enabled_[n] = false; });
  if (offset >= kISPR && offset < kISPR + 0x40) return irq_bits(kISPR, [&](unsigned n) { pending_[n] = true; });
  if (offset >= kICPR && offset < kICPR + 0x40)
    return irq_bits(kICPR, [&](unsigned n) { pending_[n] = line_[n]; });  // a high line pends again
  switch (offset) {
    case kSYST_CSR: {
      const bool was_on = systick_ctrl_ & kSysTickEnable;
      // Taken before the control bits change, because systick_value() uses them to tell whether
      // systick_zero_ is a time or a frozen count, and which clock it runs at.
      const std::uint32_t before = systick_value();
      systick_ctrl_ = value & (kSysTickEnable | kSysTickInt | kSysTickCore);
      const bool on = systick_ctrl_ & kSysTickEnable;
      if (on && !was_on) {
        // Counting starts from the current value; 0 loads the reload first.
        const std::uint64_t first = before == 0 ? std::uint64_t{systick_reload_} + 1 : before;
        const std::uint32_t hz = (systick_ctrl_ & kSysTickCore) ? hooks_.cpu_hz() : reference_hz();
        // From a count of 0 with a reload of 99 the zero lies 100 cycles ahead; from a count of 40
        // it lies 40 cycles ahead.
        systick_zero_ = scheduler_.now() + cycles_to_time(first, hz);
        systick_arm();
      } else if (!on && was_on) {
        // While stopped, systick_zero_ holds a count and not a time; the code that starts the
        // counter turns it back into a time.
        systick_zero_ = before;  // frozen value while stopped
        scheduler_.disarm(systick_event_);
      }
      return;
    }
    // A period already running keeps its end; the new value sets the length from the next wrap, a
    // write to the current value or a start from 0.
    case kSYST_RVR: systick_reload_ = value & 0x00FFFFFF; return;
    case kSYST_CVR:
      // Any write clears the counter and the count flag.
      systick_countflag_ = false;
      // A running counter begins a full period of reload + 1 cycles at once. A stopped one keeps
      // 0, which makes the next start load the reload.
      if (systick_ctrl_ & kSysTickEnable) {
        const std::uint32_t hz = (systick_ctrl_ & kSysTickCore) ? hooks_.cpu_hz() : reference_hz();
        systick_zero_ = scheduler_.now() + cycles_to_time(std::uint64_t{systick_reload_} + 1, hz);
        systick_arm();
      } else {
        systick_zero_ = 0;
      }
      return;
    default: break;
  }
  if (offset >= 0xD00 && offset < 0xF00) return scb_write(offset, value);
  switch (offset) {
    case kSTIR:
      // An interrupt number the part does not have is ignored.
      if ((value & 0x1FF) < irq_count_) pending_[kIrq0 + (value & 0x1FF)] = true;
      return;
    case kFPCCR: fpccr_ = value & 0xC0000001; return;
    case kFPCAR: fpcar_ = value & ~7u; return;
    case kFPDSCR: fpdscr_ = value & 0x07C00000; return;
    default: unmodelled(offset, true); return;
  }
}

std::uint32_t Core::scb_read(std::uint32_t offset) {
  switch (offset) {
    case kCPUID: return kCpuId;
    case kICSR: {
      std::uint32_t v = ipsr();
      // Set when at most one exception is active, so also in thread mode.
      if (active_.size() <= 1) v |= kRetToBase;
      unsigned best = 0;
      int best_prio = INT_MAX;
      for (unsigned n = pending_._Find_first(); n < kMaxExceptions; n = pending_._Find_next(n)) {
        if (n >= kIrq0 && !enabled_[n]) continue;
        // The strict comparison leaves a tie with the lower number, the same choice take_pending()
        // makes. The masks and active handlers play no part in this field.
        if (priority_of(n) < best_prio) best = n, best_prio = priority_of(n);
        if (n >= kIrq0) v |= kIsrPending;
      }
      // With IRQ 5 the most urgent, best is 21 and the field reads 0x15000.
      v |= (best & 0x1FF) << 12;
      if (pending_[kNmi]) v |= kNmiPendSet;
      if (pending_[kPendSV]) v |= kPendSVSet;
      if (pending_[kSysTick]) v |= kPendSTSet;
      return v;
    }
    case kVTOR: return vtor_;
    // The key reads back as 0xFA05, while a write must carry 0x05FA to be accepted.
    case kAIRCR: return 0xFA050000 | (aircr_ & 0x700);
    case kSCR: return scr_;
    case kCCR: return ccr_;
    case kSHCSR: {
      // Only these three bits are stored. The active bits are derived from active_ at each read,
      // so they cannot disagree with it.
      std::uint32_t v = shcsr_ & 0x00070000;
      for (unsigned n : active_) {
        if (n == kMemManage) v |= 1u << 0;
        if (n == kBusFault) v |= 1u << 1;
        if (n == kUsageFault) v |= 1u << 3;
        if (n == kSVCall) v |= 1u << 7;
        if (n == kPendSV) v |= 1u << 10;
        if (n == kSysTick) v |= 1u << 11;
      }
      return v;
    }
    case kCFSR:
    case kHFSR: return 0;
    case kCPACR: return cpacr_;
    default: unmodelled(offset, false); return 0;
  }
}

void Core::scb_write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case kICSR:
      if (value & kNmiPendSet) pending_[kNmi] = true;
      if (value & kPendSVSet) pending_[kPendSV] = true;
      // Tested after the set bit, so a write with both bits leaves the exception not pending.
      if (value & kPendSVClr) pending_[kPendSV] = false;
      if (value & kPendSTSet) pending_[kSysTick] = true;
      if (value & kPendSTClr) pending_[kSysTick] = false;
      return;
    // Kept for reading back; handlers are looked up in the table given to set_vectors().
    case kVTOR: vtor_ = value & 0xFFFFFF80; return;
    case kAIRCR:
      if ((value >> 16) == 0x05FA) aircr_ = value & 0x700;  // the key guards the write
      return;
    case kSCR: scr_ = value & 0x16; return;
    case kCCR: ccr_ = value & 0x31B; return;
    case kSHCSR: shcsr_ = value & 0x00070000; return;
    case kCFSR:
    case kHFSR: return;  // write-one-to-clear status; no fault status is kept
    case kCPACR: cpacr_ = value & 0x00F00000; return;
    default: unmodelled(offset, true); return;
  }
}

void Core::unmodelled(std::uint32_t offset, bool write) {
  // The report is optional and gives the absolute address, not the offset.
  if (hooks_.report)
    hooks_.report(std::string(write ? "write to" : "read of") + " unmodelled core register " + hex(kBase + offset));
}

std::uint8_t &Core::priority_byte(unsigned exception) { return priority_[exception]; }

// ---- SysTick --------------------------------------------------------------

std::uint32_t Core::systick_value() const {
  if (!(systick_ctrl_ & kSysTickEnable)) return static_cast<std::uint32_t>(systick_zero_);
  const std::uint32_t hz = (systick_ctrl_ & kSysTickCore) ? hooks_.cpu_hz() : reference_hz();
  const Time now = scheduler_.now();
  // At the moment of the wrap the event may not have run yet, and the subtraction below would go
  // under zero.
  if (now >= systick_zero_) return 0;
  // Cycles left until the counter reaches 0, rounded up.
  const std::uint64_t left = time_to_cycles(systick_zero_ - now + cycles_to_time(1, hz) - 1, hz);
  // A period lasts reload + 1 cycles, but the register never shows more than the reload: with a
  // reload of 99, 100 cycles left reads as 99.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(left, systick_reload_));
}

// While the counter runs the event must fire at systick_zero_, so code that moves that time calls
// this afterwards.
void Core::systick_arm() { scheduler_.arm(systick_event_, systick_zero_); }

void Core::systick_wrap() {
  systick_countflag_ = true;
  // Only marks the exception; its handler waits for the next take_pending().
  if (systick_ctrl_ & kSysTickInt) pending_[kSysTick] = true;
  if (systick_reload_ == 0) return;  // a reload of 0 stops the counter at its next wrap
  const std::uint32_t hz = (systick_ctrl_ & kSysTickCore) ? hooks_.cpu_hz() : reference_hz();
  // Counted from the previous zero and not from now, so the period does not drift if the event is
  // served late.
  systick_zero_ += cycles_to_time(std::uint64_t{systick_reload_} + 1, hz);
  systick_arm();
}

void Core::clock_changed() {
  // A stopped counter must be left alone: its systick_zero_ is a count, and arming the event with
  // it would be meaningless.
  if (!(systick_ctrl_ & kSysTickEnable) || !(systick_ctrl_ & kSysTickCore)) return;
  // Keep the count, re-time the rest of the period at the new clock.
  const std::uint32_t left = systick_value();
  systick_zero_ = scheduler_.now() + cycles_to_time(left == 0 ? 1 : left, hooks_.cpu_hz());
  systick_arm();
}

// ---- exceptions -----------------------------------------------------------

int Core::priority_of(unsigned exception) const {
  // Lower means more urgent. The fixed priorities are negative, so they beat a configurable
  // priority of 0 and still get past PRIMASK.
  switch (exception) {
    case 1: return -3;
    case kNmi: return -2;
    case kHardFault: return -1;
    default: return priority_[exception];
  }
}

int Core::execution_priority() const {
  // The thread value 256 lies above what a priority byte can hold, so with no masks an enabled
  // exception of any priority can preempt.
  int p = kThreadPriority;
  for (unsigned n : active_) p = std::min(p, priority_of(n));
  // A BASEPRI of 0 masks nothing. At 0x40, with a handler of priority 0x80 active, the result is
  // 0x40: an exception at 0x20 gets in, another at 0x40 does not.
  if (basepri_ != 0) p = std::min<int>(p, static_cast<int>(basepri_));
  if (primask_ & 1) p = std::min(p, 0);
  return p;
}

void Core::set_irq_line(unsigned irq, bool high) {
  const unsigned n = kIrq0 + irq;
  // Only a rising line pends. One that stays high is pended again by exception_return() or by a
  // clear-pending write, and a falling line leaves an earlier request standing.
  if (high && !line_[n]) pending_[n] = true;
  line_[n] = high;
}

void Core::pend(unsigned exception) { pending_[exception] = true; }

void Core::set_primask(std::uint32_t v) { primask_ = v & 1; }
// The unimplemented low bits are dropped, so 0x1F becomes 0 and lifts the mask. Lowering a mask
// runs no handler here; that waits for take_pending().
void Core::set_basepri(std::uint32_t v) { basepri_ = v & kPriorityMask; }

bool Core::preemptible() const {
  // A quick way out before the active stack is walked. The rest must apply the same conditions as
  // take_pending(), or the two would disagree on whether a handler can run.
  if (pending_.none()) return false;
  const int exec = execution_priority();
  for (unsigned n = pending_._Find_first(); n < kMaxExceptions; n = pending_._Find_next(n)) {
    if (n >= kIrq0 && !enabled_[n]) continue;
    if (priority_of(n) < exec) return true;
  }
  return false;
}

void Core::take_pending() {
  for (;;) {
    unsigned best = 0;
    int best_prio = INT_MAX;
    for (unsigned n = pending_._Find_first(); n < kMaxExceptions; n = pending_._Find_next(n)) {
      if (n >= kIrq0 && !enabled_[n]) continue;
      // Equal priorities: the lower exception number first, as on the core.
      if (priority_of(n) < best_prio) best = n, best_prio = priority_of(n);
    }
    // No exception has number 0, so it stands for none found. An equal priority does not preempt.
    if (best == 0 || best_prio >= execution_priority()) return;
    // Cleared before the handler runs, so a request raised meanwhile stays pending and is taken on
    // a later pass.
    pending_[best] = false;
    // Being on the stack raises the execution priority, so a take_pending() called inside the
    // handler admits only more urgent exceptions.
    active_.push_back(best);
    const Handler handler = best < vector_count_ ? vectors_[best] : nullptr;
    if (!handler) {
      if (hooks_.report) hooks_.report("exception " + std::to_string(best) + " taken with an empty vector entry");
      // Popped directly and not through exception_return(), so a line still high does not pend it
      // again. Other pending exceptions wait for the next call.
      active_.pop_back();
      return;
    }
    handler();
    // Restores the priority from before the handler; the loop then looks again, so waiting
    // exceptions follow one another without going back to the caller.
    exception_return();
  }
}

void Core::exception_return() {
  if (active_.empty()) {
    if (hooks_.report) hooks_.report("exception return in thread mode");
    return;
  }
  const unsigned n = active_.back();
  active_.pop_back();
  // A handler that has not quieted its peripheral is thus entered again, as the line is a level.
  if (n >= kIrq0 && line_[n]) pending_[n] = true;
}

void Core::svc() {
  // SVC cannot wait: it must run before the next instruction. Where a mask or an active handler
  // holds SVCall off, HardFault at -1 is pended in its place.
  if (priority_of(kSVCall) < execution_priority()) {
    pending_[kSVCall] = true;
  } else {
    if (hooks_.report) hooks_.report("SVC executed where SVCall cannot be taken: escalated to HardFault");
    pending_[kHardFault] = true;
  }
  // Called at once so that the handler has finished when svc() returns to the firmware.
  take_pending();
}

}  // namespace sim
