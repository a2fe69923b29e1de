// Host port: every task runs on a host context of its own (sim::Fiber);
// contexts change only in the PendSV handler, and the first task is entered
// from the SVCall handler, so the board's exception model stays exact.
//
// The task's stack in the kernel heap is still allocated, filled and
// guarded as on the target; the port keeps its record at the top of it.
#include <stdint.h>

#include <new>

#include "driverlib/hw.h"
#include "kernel/task.h"
#include "kx_internal.h"
#include "sim/fiber.h"
#include "sim/seam.h"

namespace {

constexpr uint32_t SHPR3 = 0xE000ED20;
constexpr uint32_t SHPR3_PENDSV_PRI = 0x00E00000;
constexpr uint32_t SHPR3_SYSTICK_PRI = 0xE0000000;
constexpr uint32_t CPACR = 0xE000ED88;
constexpr uint32_t CPACR_CP10_CP11_FULL = 0x00F00000;
constexpr uint32_t FPCCR = 0xE000EF34;
constexpr uint32_t FPCCR_ASPEN_LSPEN = 0xC0000000;
constexpr uint32_t SYST_CSR = 0xE000E010;
constexpr uint32_t SYST_RVR = 0xE000E014;
constexpr uint32_t SYST_CVR = 0xE000E018;

// What the port keeps of a task, at the top of its heap stack.
struct Context {
  sim::Fiber *fiber;
  TaskFunction_t code;
  void *param;
};

inline Context *context_of(kx_task *t) { return reinterpret_cast<Context *>(t->pxTopOfStack); }

[[noreturn]] void task_exit() { kx_port_halt("task returned"); }

void task_entry(void *arg) {
  // The first run of a task is the return from the exception whose handler
  // switched to it.
  kx_core_exception_return();
  Context *c = static_cast<Context *>(arg);
  c->code(c->param);
  task_exit();
}

}  // namespace

extern "C" {

volatile UBaseType_t kx_critical_nesting = 0xAAAAAAAAu;

StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low, TaskFunction_t code, void *param) {
  (void)low;
  static_assert(sizeof(Context) % 8 == 0);
  Context *c = reinterpret_cast<Context *>(top) - 1;
  c->code = code;
  c->param = param;
  c->fiber = new sim::Fiber(&task_entry, c);  // tasks are never deleted
  return reinterpret_cast<StackType_t *>(c);
}

[[noreturn]] void kx_port_start_scheduler(void) {
  hw::write32(SHPR3, hw::read32(SHPR3) | SHPR3_PENDSV_PRI);
  hw::write32(SHPR3, hw::read32(SHPR3) | SHPR3_SYSTICK_PRI);
  hw::write32(SYST_CSR, 0);
  hw::write32(SYST_CVR, 0);
  hw::write32(SYST_RVR, configSYSTICK_RELOAD);
  hw::write32(SYST_CSR, configSYSTICK_CTRL);
  kx_critical_nesting = 0;
  hw::write32(CPACR, hw::read32(CPACR) | CPACR_CP10_CP11_FULL);
  hw::write32(FPCCR, hw::read32(FPCCR) | FPCCR_ASPEN_LSPEN);
  kx_core_set_primask(0);
  kx_core_svc(0);
  for (;;) kx_core_stop("scheduler start returned");
}

void vPortSVCHandler(void) {
  kx_core_set_basepri(0);
  sim::Fiber::switch_to(*context_of(pxCurrentTCB)->fiber);
}

void xPortPendSVHandler(void) {
  kx_task *from = pxCurrentTCB;
  kx_core_set_basepri(kx::host::kSyscallMask);
  vTaskSwitchContext();
  kx_core_set_basepri(0);
  kx_task *to = pxCurrentTCB;
  if (to != from) sim::Fiber::switch_to(*context_of(to)->fiber);
}

void xPortSysTickHandler(void) {
  kx_core_set_basepri(kx::host::kSyscallMask);
  if (kx_tick_increment() != pdFALSE) hw::write32(kx::host::ICSR, kx::host::ICSR_PENDSVSET);
  kx_core_set_basepri(0);
}

}  // extern "C"
