// What a port supplies to the kernel core. Each port has a header
// "kx_port.h" on the include path that defines everything listed here; the
// core uses nothing else of the processor.
//
// Inline operations (static inline in kx_port.h), used in task and handler
// context:
//   void kx_port_enter_critical(void);      mask at the system-call ceiling, nest
//   void kx_port_exit_critical(void);       unnest; unmask when the count reaches 0
//   uint32_t kx_port_mask_from_isr(void);   mask at the ceiling, return the old mask
//   void kx_port_unmask_from_isr(uint32_t); restore a mask from kx_port_mask_from_isr
//   void kx_port_yield(void);               request a switch (PendSV) at the next unmask
//   unsigned kx_port_top_priority(uint32_t bitmap); index of the highest set bit
//   void kx_port_check_isr(const char *service);   from-interrupt entry check
//   void kx_port_idle_wait(void);           idle loop pass: let the board skip time
//   [[noreturn]] void kx_port_halt(const char *where);  mask and stop for good
//
// Functions (kernel/port/<name>/port.cpp):
//   StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low,
//                                   TaskFunction_t code, void *param);
//       build the first frame of a task whose stack ends below top and starts
//       at low; the result is stored in the control block's pxTopOfStack
//   [[noreturn]] void kx_port_start_scheduler(void);
//       exception priorities, tick source, FPU, then the first task
//   void vPortSVCHandler(void), xPortPendSVHandler(void), xPortSysTickHandler(void)
//       the three exception handlers of the vector table
//
// From the core, the port calls (kernel/src/sched.h):
//   vTaskSwitchContext()  in the switch handler, under the mask
//   kx_tick_increment()   in the tick handler, under the mask; true = switch
//   pxCurrentTCB          the running task (pxTopOfStack is its first field)
//
// Macros for applications (kx_port.h): portYIELD_FROM_ISR(x), portYIELD(),
// portEND_SWITCHING_ISR(x).
#pragma once

#include "kx_port.h"
