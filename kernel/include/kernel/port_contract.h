// What a port supplies to the kernel core, and the operations that are the
// same on every port, built here on the port's primitives. Each port has a
// header "kx_port.h" on the include path; the core uses nothing else of the
// processor.
//
// Primitives (static inline in kx_port.h), used in task and handler context:
//   void kx_port_raise_mask(void);          mask at the system-call ceiling
//   void kx_port_drop_mask(void);           unmask; a pending switch is taken here
//   void kx_port_request_switch(void);      pend PendSV under the mask
//   void kx_port_wait_done(void);           a wait was completed for the task
//                                           that now returns from it
//   uint32_t kx_port_take_count(volatile uint32_t *count, bool all);
//                                           take one count, or all, atomically
//                                           against handlers; returns the count
//   void kx_port_barrier(void);             DSB then ISB
//   void kx_port_pend_switch(void);         pend the switch exception (PendSV)
//   void kx_port_stop(const char *where);   one pass of a loop that stops for good
//   uint32_t kx_port_mask_from_isr(void);   mask at the ceiling, return the old mask
//   void kx_port_unmask_from_isr(uint32_t); restore a mask from kx_port_mask_from_isr
//   void kx_port_check_isr(const char *service);   from-interrupt entry check
//   void kx_port_idle_wait(void);           idle loop pass: let the board skip time
//
// Functions (kernel/port/<name>/port.cpp):
//   StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low,
//                                   TaskFunction_t code, void *param);
//       build the first frame of a task whose stack ends below top and starts
//       at low; the result is stored in the control block's pxTopOfStack
//   [[noreturn]] void kx_port_start_scheduler(void);
//       exception priorities, tick source, FPU (kernel/port/common/port_common.h),
//       then the first task
//   void vPortSVCHandler(void), xPortPendSVHandler(void)
//       the switch handlers of the vector table
//
// Shared by the ports (below, and kernel/port/common/port_common.cpp):
//   void kx_port_enter_critical(void);      mask at the system-call ceiling, nest
//   void kx_port_exit_critical(void);       unnest; unmask when the count reaches 0
//   void kx_port_enter_kernel(void);        a kernel service's critical section
//   void kx_port_exit_kernel(void);         (never nested in another one)
//   void kx_port_yield(void);               request a switch (PendSV) at once
//   unsigned kx_port_top_priority(uint32_t bitmap); index of the highest set bit
//   [[noreturn]] void kx_port_halt(const char *where);  mask and stop for good
//   xPortSysTickHandler(), kx_task_exit(), kx_critical_nesting
//
// From the core, the port calls (kernel/src/kx_internal.h):
//   vTaskSwitchContext()  in a switch handler written in C, under the mask
//   kx_tick_increment()   in the tick handler, under the mask; true = switch
//   kx_sched              the scheduler's state: the running task
//                         (pxCurrentTCB), the ready bitmap and rings
// and the macros below call kx_yield() and kx_yield_from_isr().
//
// Macros for applications: portYIELD_FROM_ISR(x), portYIELD(),
// portEND_SWITCHING_ISR(x).
#pragma once

#include <stdint.h>

#include "kernel/types.h"

namespace kx::port {
constexpr uint32_t kSyscallMask = configMAX_SYSCALL_INTERRUPT_PRIORITY;
}  // namespace kx::port

extern "C" {
// Nesting depth of the application's critical sections. Non-zero from the
// first kernel call until the scheduler starts, so the mask stays raised
// through the rest of main.
extern volatile UBaseType_t kx_critical_nesting;
StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low, TaskFunction_t code, void *param);
[[noreturn]] void kx_port_start_scheduler(void);
// Where a task function that returns ends up.
[[noreturn]] void kx_task_exit(void);
void vPortSVCHandler(void);
void xPortPendSVHandler(void);
void xPortSysTickHandler(void);
// From the core: a task yields, or a handler asks for a switch as it returns.
// Either way the running task goes behind the others of its priority.
void kx_yield(void);
void kx_yield_from_isr(void);
}

#include "kx_port.h"

[[gnu::always_inline]] static inline void kx_port_enter_critical(void) {
  kx_port_raise_mask();
  kx_critical_nesting = kx_critical_nesting + 1;
}

[[gnu::always_inline]] static inline void kx_port_exit_critical(void) {
  const UBaseType_t n = kx_critical_nesting - 1;
  kx_critical_nesting = n;
  if (n == 0) kx_port_drop_mask();
}

// A kernel service never enters another one's section, so these leave the
// count alone: the mask drops only if no application section (and not main
// before the scheduler starts) holds it.
[[gnu::always_inline]] static inline void kx_port_enter_kernel(void) { kx_port_raise_mask(); }

[[gnu::always_inline]] static inline void kx_port_exit_kernel(void) {
  if (kx_critical_nesting == 0) kx_port_drop_mask();
}

// Pends PendSV and lets it in before the next instruction when unmasked.
[[gnu::always_inline]] static inline void kx_port_yield(void) {
  kx_port_pend_switch();
  kx_port_barrier();
}

[[gnu::always_inline]] static inline unsigned kx_port_top_priority(uint32_t bitmap) {
  return 31u - static_cast<unsigned>(__builtin_clz(bitmap));
}

[[noreturn, gnu::always_inline]] static inline void kx_port_halt(const char *where) {
  kx_port_raise_mask();
  for (;;) kx_port_stop(where);
}

#define portYIELD() kx_yield()
#define portYIELD_FROM_ISR(x)                \
  do {                                       \
    if ((x) != pdFALSE) kx_yield_from_isr(); \
  } while (0)
#define portEND_SWITCHING_ISR(x) portYIELD_FROM_ISR(x)
