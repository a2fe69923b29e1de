// Cortex-M4F port primitives: the mask is BASEPRI, switches go through
// PendSV. Included by kernel/port_contract.h, which lists what each promises
// and builds the shared operations on them.
#pragma once

#include <stdint.h>

#include "kernel/port/common/port_pend.h"

[[gnu::always_inline]] static inline void kx_port_set_basepri(uint32_t value) {
  __asm volatile("msr basepri, %0\n\tisb" ::"r"(value) : "memory");
}

[[gnu::always_inline]] static inline void kx_port_barrier(void) { __asm volatile("dsb\n\tisb" ::: "memory"); }

[[gnu::always_inline]] static inline void kx_port_stop(const char *where) {
  (void)where;
  __asm volatile("" ::: "memory");
}

[[gnu::always_inline]] static inline uint32_t kx_port_mask_from_isr(void) {
  uint32_t old;
  __asm volatile(
      "mrs %0, basepri\n\t"
      "msr basepri, %1\n\t"
      "isb"
      : "=&r"(old)
      : "r"(kx::port::kSyscallMask)
      : "memory");
  return old;
}

[[gnu::always_inline]] static inline void kx_port_unmask_from_isr(uint32_t old) { __asm volatile("msr basepri, %0" ::"r"(old) : "memory"); }

[[gnu::always_inline]] static inline void kx_port_check_isr(const char *service) { (void)service; }
[[gnu::always_inline]] static inline void kx_port_idle_wait(void) {}
