// Host port: every task runs on a host context of its own (seam::Fiber);
// contexts change only in the PendSV handler, and the first task is entered
// from the SVCall handler, so the board's exception model stays exact.
//
// The task's stack in the kernel heap is still allocated, filled and
// guarded as on the target; the port keeps its record at the top of it.
// The host context carries the task's name, for the board's report of the
// host stack each task used.
#include <stdint.h>

#include <new>

#include "kernel/port/common/port_common.h"
#include "kernel/task.h"
#include "kx_internal.h"
#include "seam/fiber.h"
#include "seam/host_calls.h"
#include "seam/hw.h"

namespace {

// What the port keeps of a task, at the top of its heap stack.
struct Context {
  seam::Fiber *fiber;
  TaskFunction_t code;
  void *param;
};

inline Context *context_of(kx_task *t) { return reinterpret_cast<Context *>(t->pxTopOfStack); }

void task_entry(void *arg) {
  // The first run of a task is the return from the exception whose handler
  // switched to it.
  kx_core_exception_return();
  Context *c = static_cast<Context *>(arg);
  c->code(c->param);
  kx_task_exit();
}

}  // namespace

extern "C" {

StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low, TaskFunction_t code, void *param) {
  static_assert(sizeof(Context) % 8 == 0);
  Context *c = reinterpret_cast<Context *>(top) - 1;
  c->code = code;
  c->param = param;
  c->fiber = new seam::Fiber(&task_entry, c);              // tasks are never deleted
  c->fiber->set_name(kx::task_of_stack(low)->pcTaskName);  // named before its stack is made
  return reinterpret_cast<StackType_t *>(c);
}

[[noreturn]] void kx_port_start_scheduler(void) {
  kx::port::setup_exceptions();
  kx_core_set_primask(0);
  kx_core_svc(0);
  for (;;) kx_core_stop("scheduler start returned");
}

void vPortSVCHandler(void) {
  kx_core_set_basepri(0);
  seam::Fiber::switch_to(*context_of(kx_sched.pxCurrentTCB)->fiber);
}

void xPortPendSVHandler(void) {
  kx_task *from = kx_sched.pxCurrentTCB;
  kx_core_set_basepri(kx::port::kSyscallMask);
  vTaskSwitchContext();
  kx_core_set_basepri(0);
  kx_task *to = kx_sched.pxCurrentTCB;
  if (to != from) seam::Fiber::switch_to(*context_of(to)->fiber);
}

}  // extern "C"
