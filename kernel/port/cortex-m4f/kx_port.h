// Cortex-M4F port: critical sections through BASEPRI, switches through
// PendSV. See kernel/port_contract.h for what each operation promises.
#pragma once

#include <stdint.h>

#include "driverlib/hw.h"
#include "kernel/types.h"

namespace kx::m4 {
constexpr uint32_t ICSR = 0xE000ED04;
constexpr uint32_t ICSR_PENDSVSET = 1u << 28;
constexpr uint32_t kSyscallMask = configMAX_SYSCALL_INTERRUPT_PRIORITY;
}  // namespace kx::m4

extern "C" {
// Nesting depth of the task-level critical sections. Non-zero from the
// first kernel call until the scheduler starts, so the mask stays raised
// through the rest of main.
extern volatile UBaseType_t kx_critical_nesting;
StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low, TaskFunction_t code, void *param);
[[noreturn]] void kx_port_start_scheduler(void);
void vPortSVCHandler(void);
void xPortPendSVHandler(void);
void xPortSysTickHandler(void);
}

[[gnu::always_inline]] static inline void kx_port_set_basepri(uint32_t value) {
  __asm volatile("msr basepri, %0\n\tisb" ::"r"(value) : "memory");
}

[[gnu::always_inline]] static inline uint32_t kx_port_mask_from_isr(void) {
  uint32_t old;
  __asm volatile(
      "mrs %0, basepri\n\t"
      "msr basepri, %1\n\t"
      "isb"
      : "=&r"(old)
      : "r"(kx::m4::kSyscallMask)
      : "memory");
  return old;
}

[[gnu::always_inline]] static inline void kx_port_unmask_from_isr(uint32_t old) { __asm volatile("msr basepri, %0" ::"r"(old) : "memory"); }

[[gnu::always_inline]] static inline void kx_port_enter_critical(void) {
  kx_port_set_basepri(kx::m4::kSyscallMask);
  kx_critical_nesting = kx_critical_nesting + 1;
}

[[gnu::always_inline]] static inline void kx_port_exit_critical(void) {
  const UBaseType_t n = kx_critical_nesting - 1;
  kx_critical_nesting = n;
  if (n == 0) kx_port_set_basepri(0);
}

// Pends PendSV; under the mask it is taken when the mask drops.
[[gnu::always_inline]] static inline void kx_port_yield(void) {
  hw::write32(kx::m4::ICSR, kx::m4::ICSR_PENDSVSET);
  __asm volatile("dsb\n\tisb" ::: "memory");
}

[[gnu::always_inline]] static inline unsigned kx_port_top_priority(uint32_t bitmap) {
  return 31u - static_cast<unsigned>(__builtin_clz(bitmap));
}

[[gnu::always_inline]] static inline void kx_port_check_isr(const char *service) { (void)service; }
[[gnu::always_inline]] static inline void kx_port_idle_wait(void) {}

[[noreturn, gnu::always_inline]] static inline void kx_port_halt(const char *where) {
  (void)where;
  kx_port_set_basepri(kx::m4::kSyscallMask);
  for (;;) __asm volatile("" ::: "memory");
}

#define portYIELD() kx_port_yield()
#define portYIELD_FROM_ISR(x)         \
  do {                                \
    if ((x) != pdFALSE) kx_port_yield(); \
  } while (0)
#define portEND_SWITCHING_ISR(x) portYIELD_FROM_ISR(x)
