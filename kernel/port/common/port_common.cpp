// What every port defines in the same way: the critical-section count, the
// end of a task function that returns, and the tick handler.
#include "kernel/port_contract.h"
#include "kx_internal.h"

extern "C" {

volatile UBaseType_t kx_critical_nesting = 0xAAAAAAAAu;

[[noreturn]] void kx_task_exit(void) { kx_port_halt("task returned"); }

void xPortSysTickHandler(void) {
  kx_port_raise_mask();
  if (kx_tick_increment() != pdFALSE) kx_port_pend_switch();
  kx_port_drop_mask();
}

}  // extern "C"
