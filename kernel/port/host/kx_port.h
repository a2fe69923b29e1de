// Host port primitives for the virtual board: the core's special registers
// and the processor's waits reached through the board's seam. Included by
// kernel/port_contract.h, which lists what each promises and builds the
// shared operations on them.
//
// The board charges virtual time for every mask write, barrier and bus
// access, and the images' timing on it was recorded with the kernel paths as
// they were before the target's switch got leaner: where the target now
// leaves a barrier or a mask write out, this port still makes it, so that
// the images run on the board exactly as recorded.
#pragma once

#include <stdint.h>

#include "kernel/port/common/port_pend.h"
#include "seam/host_calls.h"

[[gnu::always_inline]] static inline void kx_port_raise_mask(void) { kx_core_set_basepri(kx::port::kSyscallMask); }

[[gnu::always_inline]] static inline void kx_port_drop_mask(void) { kx_core_set_basepri(0); }

[[gnu::always_inline]] static inline void kx_port_barrier(void) { kx_core_barrier(); }

// Pends PendSV, with the barrier the board's timing counts.
[[gnu::always_inline]] static inline void kx_port_request_switch(void) {
  kx_port_pend_switch();
  kx_core_barrier();
}

// The mask raised and dropped once more, as the task did when it retried
// its take after every wake.
[[gnu::always_inline]] static inline void kx_port_wait_done(void) {
  kx_core_set_basepri(kx::port::kSyscallMask);
  kx_core_set_basepri(0);
}

// One count taken (or all of them), under the mask: the board charges the
// mask writes of the task's retry, as above.
[[gnu::always_inline]] static inline uint32_t kx_port_take_count(volatile uint32_t *count, bool all) {
  kx_core_set_basepri(kx::port::kSyscallMask);
  const uint32_t v = *count;
  if (v != 0) *count = all ? 0 : v - 1;
  kx_core_set_basepri(0);
  return v;
}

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
