// Cortex-M4F port primitives: the mask is BASEPRI, switches go through
// PendSV. Included by kernel/port_contract.h, which lists what each promises
// and builds the shared operations on them.
#pragma once

#include <stdint.h>

#include "kernel/port/common/port_pend.h"

// No ISB: an MSR that raises the execution priority takes effect at the next
// instruction (ARMv7-M); only a drop needs one to be seen at once.
[[gnu::always_inline]] static inline void kx_port_raise_mask(void) {
  __asm volatile("msr basepri, %0" ::"r"(kx::port::kSyscallMask) : "memory");
}

// The ISB takes a pending switch before the next instruction, so a task that
// blocked never runs past its unmask.
[[gnu::always_inline]] static inline void kx_port_drop_mask(void) {
  __asm volatile("msr basepri, %0\n\tisb" ::"r"(0) : "memory");
}

// No barrier: PendSV cannot be taken before the mask drops, and the drop has
// its own ISB.
[[gnu::always_inline]] static inline void kx_port_request_switch(void) { kx_port_pend_switch(); }

// A task whose wait was completed for it has nothing left to do.
[[gnu::always_inline]] static inline void kx_port_wait_done(void) {}

// One count taken (or all of them), without the mask: a handler that gives
// between the exclusive load and store clears the exclusive monitor when it
// is entered, so the store fails and the take starts over.
[[gnu::always_inline]] static inline uint32_t kx_port_take_count(volatile uint32_t *count, bool all) {
  if (all) return __atomic_exchange_n(count, 0u, __ATOMIC_RELAXED);
  uint32_t v = __atomic_load_n(count, __ATOMIC_RELAXED);
  while (v != 0 && !__atomic_compare_exchange_n(count, &v, v - 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
  return v;
}

[[gnu::always_inline]] static inline void kx_port_barrier(void) { __asm volatile("dsb\n\tisb" ::: "memory"); }

[[gnu::always_inline]] static inline void kx_port_stop(const char *where) {
  (void)where;
  __asm volatile("" ::: "memory");
}

// No ISB after the raise, as in kx_port_raise_mask.
[[gnu::always_inline]] static inline uint32_t kx_port_mask_from_isr(void) {
  uint32_t old;
  __asm volatile(
      "mrs %0, basepri\n\t"
      "msr basepri, %1"
      : "=&r"(old)
      : "r"(kx::port::kSyscallMask)
      : "memory");
  return old;
}

[[gnu::always_inline]] static inline void kx_port_unmask_from_isr(uint32_t old) {
  __asm volatile("msr basepri, %0" ::"r"(old) : "memory");
}

[[gnu::always_inline]] static inline void kx_port_check_isr(const char *service) { (void)service; }
[[gnu::always_inline]] static inline void kx_port_idle_wait(void) {}
