// Host port for the virtual board: the same contract as the Cortex-M4F port
// (kernel/port_contract.h), with the core's special registers and the
// processor's waits reached through the board's seam.
#pragma once

#include <stdint.h>

#include "driverlib/hw.h"
#include "kernel/types.h"
#include "sim/seam.h"

namespace kx::host {
constexpr uint32_t ICSR = 0xE000ED04;
constexpr uint32_t ICSR_PENDSVSET = 1u << 28;
constexpr uint32_t kSyscallMask = configMAX_SYSCALL_INTERRUPT_PRIORITY;
}  // namespace kx::host

extern "C" {
extern volatile UBaseType_t kx_critical_nesting;
StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low, TaskFunction_t code, void *param);
[[noreturn]] void kx_port_start_scheduler(void);
void vPortSVCHandler(void);
void xPortPendSVHandler(void);
void xPortSysTickHandler(void);
}

[[gnu::always_inline]] static inline uint32_t kx_port_mask_from_isr(void) {
  const uint32_t old = kx_core_get_basepri();
  kx_core_set_basepri(kx::host::kSyscallMask);
  return old;
}

[[gnu::always_inline]] static inline void kx_port_unmask_from_isr(uint32_t old) { kx_core_set_basepri(old); }

[[gnu::always_inline]] static inline void kx_port_enter_critical(void) {
  kx_core_set_basepri(kx::host::kSyscallMask);
  kx_critical_nesting = kx_critical_nesting + 1;
}

[[gnu::always_inline]] static inline void kx_port_exit_critical(void) {
  const UBaseType_t n = kx_critical_nesting - 1;
  kx_critical_nesting = n;
  if (n == 0) kx_core_set_basepri(0);
}

[[gnu::always_inline]] static inline void kx_port_yield(void) {
  hw::write32(kx::host::ICSR, kx::host::ICSR_PENDSVSET);
  kx_core_barrier();
}

[[gnu::always_inline]] static inline unsigned kx_port_top_priority(uint32_t bitmap) {
  return 31u - static_cast<unsigned>(__builtin_clz(bitmap));
}

[[gnu::always_inline]] static inline void kx_port_check_isr(const char *service) {
  kx_core_check_syscall_priority(service, kx::host::kSyscallMask);
}

// The idle loop waits for the next event: the board skips the idle time.
[[gnu::always_inline]] static inline void kx_port_idle_wait(void) { kx_core_wait(); }

[[noreturn, gnu::always_inline]] static inline void kx_port_halt(const char *where) {
  kx_core_set_basepri(kx::host::kSyscallMask);
  for (;;) kx_core_stop(where);
}

#define portYIELD() kx_port_yield()
#define portYIELD_FROM_ISR(x)            \
  do {                                   \
    if ((x) != pdFALSE) kx_port_yield(); \
  } while (0)
#define portEND_SWITCHING_ISR(x) portYIELD_FROM_ISR(x)
