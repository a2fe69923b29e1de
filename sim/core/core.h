// The Cortex-M4F core as host-compiled firmware sees it: the private
// peripheral bus (NVIC, SCB, SysTick, FPU control), PRIMASK and BASEPRI, and
// the exception model. Handlers are called from the image's vector table at
// interrupt points; a handler that preempts runs nested on the current host
// stack, and returns exactly as the exception return would.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/core/bus.h"
#include "sim/core/clock.h"
#include "sim/core/scheduler.h"

namespace sim {

using Handler = void (*)();

class Core : public Device {
 public:
  static constexpr std::uint32_t kBase = 0xE000E000;
  static constexpr unsigned kMaxExceptions = 16 + 160;
  static constexpr std::uint8_t kPriorityMask = 0xE0;  // 3 implemented priority bits
  static constexpr int kThreadPriority = 256;

  // Exception numbers
  static constexpr unsigned kNmi = 2, kHardFault = 3, kMemManage = 4, kBusFault = 5, kUsageFault = 6,
                            kSVCall = 11, kPendSV = 14, kSysTick = 15, kIrq0 = 16;

  struct Hooks {
    std::function<std::uint32_t()> cpu_hz;            // processor clock now
    std::function<void(const std::string &)> report;  // diagnostics
  };

  Core(Scheduler &scheduler, unsigned irq_count, Hooks hooks);

  void set_vectors(const Handler *table, unsigned count);

  // Device: the private peripheral bus block at 0xE000E000.
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

  // Peripheral interrupt lines (level): pending while high, again after the
  // handler returns if still high.
  void set_irq_line(unsigned irq, bool high);
  void pend(unsigned exception);

  // Special registers.
  std::uint32_t primask() const { return primask_; }
  void set_primask(std::uint32_t v);
  std::uint32_t basepri() const { return basepri_; }
  void set_basepri(std::uint32_t v);
  unsigned ipsr() const { return active_.empty() ? 0 : active_.back(); }

  // Takes every exception the masks allow, most urgent first, tail-chaining.
  void take_pending();
  // True when some pending exception could preempt now.
  bool preemptible() const;
  // Finishes the innermost active exception (see kx_core_exception_return).
  void exception_return();
  // SVC instruction.
  void svc();

  int execution_priority() const;
  int priority_of(unsigned exception) const;
  bool pending(unsigned exception) const { return pending_[exception]; }
  bool enabled(unsigned irq) const { return enabled_[irq]; }
  const std::vector<unsigned> &active() const { return active_; }

  // Re-times SysTick after the processor clock changed.
  void clock_changed();
  // SysTick's reference clock, counted without the processor-clock bit: the
  // part's, handed over by the MCU. A core alone counts the processor clock.
  void set_reference_clock(const Clock &clock) { reference_clock_ = &clock; }

 private:
  std::uint32_t scb_read(std::uint32_t offset);
  void scb_write(std::uint32_t offset, std::uint32_t value);
  std::uint32_t systick_value() const;
  void systick_arm();
  void systick_wrap();
  std::uint8_t &priority_byte(unsigned exception);
  std::uint32_t reference_hz() const { return reference_clock_ ? reference_clock_->hz() : hooks_.cpu_hz(); }
  void unmodelled(std::uint32_t offset, bool write);

  Scheduler &scheduler_;
  unsigned irq_count_;
  Hooks hooks_;
  const Clock *reference_clock_ = nullptr;
  const Handler *vectors_ = nullptr;
  unsigned vector_count_ = 0;

  std::bitset<kMaxExceptions> pending_, enabled_, line_;
  std::array<std::uint8_t, kMaxExceptions> priority_{};  // bytes for 4..15 and IRQs
  std::vector<unsigned> active_;
  std::uint32_t primask_ = 0, basepri_ = 0;

  // SCB and FPU registers kept as written.
  std::uint32_t vtor_ = 0, aircr_ = 0, scr_ = 0, ccr_ = 0x200, shcsr_ = 0, cpacr_ = 0;
  std::uint32_t fpccr_ = 0xC0000000, fpcar_ = 0, fpdscr_ = 0;

  // SysTick: counts down at the processor clock; wraps every reload + 1 cycles.
  std::uint32_t systick_ctrl_ = 0, systick_reload_ = 0;
  Time systick_zero_ = 0;  // when the counter last reached (or was set to) 0
  bool systick_countflag_ = false;
  Event systick_event_;
};

}  // namespace sim
