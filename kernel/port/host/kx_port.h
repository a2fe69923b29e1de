// Host port primitives for the virtual board: the core's special registers
// and the processor's waits reached through the board's seam. Included by
// kernel/port_contract.h, which lists what each promises and builds the
// shared operations on them.
#pragma once

#include <stdint.h>

#include "seam/host_calls.h"
#include "kernel/port/common/port_pend.h"

[[gnu::always_inline]] static inline void kx_port_set_basepri(uint32_t value) { kx_core_set_basepri(value); }

[[gnu::always_inline]] static inline void kx_port_barrier(void) { kx_core_barrier(); }

// Reports where the processor stopped, then waits like WFI.
[[gnu::always_inline]] static inline void kx_port_stop(const char *where) { kx_core_stop(where); }

[[gnu::always_inline]] static inline uint32_t kx_port_mask_from_isr(void) {
  const uint32_t old = kx_core_get_basepri();
  kx_core_set_basepri(kx::port::kSyscallMask);
  return old;
}

[[gnu::always_inline]] static inline void kx_port_unmask_from_isr(uint32_t old) { kx_core_set_basepri(old); }

[[gnu::always_inline]] static inline void kx_port_check_isr(const char *service) {
  kx_core_check_syscall_priority(service, kx::port::kSyscallMask);
}

// The idle loop waits for the next event: the board skips the idle time.
[[gnu::always_inline]] static inline void kx_port_idle_wait(void) { kx_core_wait(); }
