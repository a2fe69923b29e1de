// Cortex-M4F port: exception priorities, SysTick, the first-task start
// through SVC and the PendSV switch with lazy floating-point stacking.
#include <stdint.h>

#include "kernel/port/common/port_common.h"
#include "kernel/task.h"
#include "kx_internal.h"
#include "regs/scb.h"
#include "seam/hw.h"

namespace {

constexpr uint32_t kInitialXpsr = 0x01000000;        // Thumb bit
constexpr uint32_t kExcReturnThreadPsp = 0xFFFFFFFD;  // thread mode, PSP, basic frame

}  // namespace

extern "C" {

// The first frame, lowest address first: r4-r11 and EXC_RETURN as the
// switch code pops them, then the frame the exception return unstacks.
StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low, TaskFunction_t code, void *param) {
  (void)low;
  StackType_t *sp = top - 17;
  for (unsigned i = 0; i < 8; ++i) sp[i] = 0;  // r4-r11
  sp[8] = kExcReturnThreadPsp;
  sp[9] = reinterpret_cast<uint32_t>(param);  // r0
  sp[10] = 0;                                 // r1
  sp[11] = 0;                                 // r2
  sp[12] = 0;                                 // r3
  sp[13] = 0;                                 // r12
  sp[14] = reinterpret_cast<uint32_t>(&kx_task_exit);
  sp[15] = reinterpret_cast<uint32_t>(code) & ~1u;  // pc
  sp[16] = kInitialXpsr;
  return sp;
}

[[noreturn]] void kx_port_start_scheduler(void) {
  kx::port::setup_exceptions();
  // The main stack starts over from the table's initial stack pointer: what
  // main left on it is abandoned.
  const uint32_t msp = hw::read32(hw::read32(SCB_BASE + SCB_O_VTOR));
  __asm volatile(
      "msr msp, %0\n\t"
      "mov r0, #0\n\t"
      "msr control, r0\n\t"
      "cpsie i\n\t"
      "cpsie f\n\t"
      "dsb\n\t"
      "isb\n\t"
      "svc 0\n\t" ::"r"(msp)
      : "r0", "memory");
  for (;;) __asm volatile("" ::: "memory");
}

// SVCall: restores the first task's context and returns into it.
[[gnu::naked]] void vPortSVCHandler(void) {
  __asm volatile(
      "ldr r3, =pxCurrentTCB\n\t"
      "ldr r1, [r3]\n\t"
      "ldr r0, [r1]\n\t"
      "ldmia r0!, {r4-r11, lr}\n\t"
      "msr psp, r0\n\t"
      "isb\n\t"
      "mov r0, #0\n\t"
      "msr basepri, r0\n\t"
      "bx lr\n\t"
      ".ltorg\n");
}

// PendSV: saves r4-r11 (and s16-s31 when EXC_RETURN says the task has a
// floating-point frame) on the task's stack, picks the next task under the
// mask, restores its registers and returns into it.
[[gnu::naked]] void xPortPendSVHandler(void) {
  __asm volatile(
      "mrs r0, psp\n\t"
      "ldr r3, =pxCurrentTCB\n\t"
      "ldr r2, [r3]\n\t"
      "tst lr, #0x10\n\t"
      "it eq\n\t"
      "vstmdbeq r0!, {s16-s31}\n\t"
      "stmdb r0!, {r4-r11, lr}\n\t"
      "str r0, [r2]\n\t"
      "mov r0, %0\n\t"
      "msr basepri, r0\n\t"
      "isb\n\t"
      "bl vTaskSwitchContext\n\t"
      "mov r0, #0\n\t"
      "msr basepri, r0\n\t"
      "ldr r3, =pxCurrentTCB\n\t"
      "ldr r1, [r3]\n\t"
      "ldr r0, [r1]\n\t"
      "ldmia r0!, {r4-r11, lr}\n\t"
      "tst lr, #0x10\n\t"
      "it eq\n\t"
      "vldmiaeq r0!, {s16-s31}\n\t"
      "msr psp, r0\n\t"
      "isb\n\t"
      "bx lr\n\t"
      ".ltorg\n" ::"i"(configMAX_SYSCALL_INTERRUPT_PRIORITY));
}

}  // extern "C"
