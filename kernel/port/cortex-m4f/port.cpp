// Cortex-M4F port: exception priorities, SysTick, the first-task start
// through SVC and the PendSV switch with lazy floating-point stacking.
#include <stddef.h>
#include <stdint.h>

#include "kernel/port/common/port_common.h"
#include "kernel/task.h"
#include "kx_internal.h"
#include "regs/exception_frame.h"
#include "regs/scb.h"
#include "seam/hw.h"

extern "C" {

// Where a task's first frame returns to: a task that returns ends in
// kx_task_exit. A debugger looks a return address up one instruction back,
// so the frame's return address, kx_task_return_address, is past the first
// instruction here, and this code's frame information says it has no
// caller: a backtrace of a task ends with this frame, right below the
// task's entry function. It has a section of its own, placed after all
// other code, so that it moves none.
void kx_task_return_address(void);
[[gnu::naked, noreturn, gnu::section(".kx_task_return")]] void kx_task_return(void) {
  __asm volatile(
      ".cfi_undefined lr\n\t"
      "nop\n\t"
      ".global kx_task_return_address\n\t"
      ".type kx_task_return_address, %function\n\t"
      ".thumb_func\n"
      "kx_task_return_address:\n\t"
      "b kx_task_exit\n\t");
}

// The first frame, lowest address first: r4-r11 and EXC_RETURN as the
// switch code pops them, then the frame the exception return unstacks.
StackType_t *kx_port_init_stack(StackType_t *top, StackType_t *low, TaskFunction_t code, void *param) {
  (void)low;
  StackType_t *sp = top - (9 + FRAME_BASIC_WORDS);
  for (unsigned i = 0; i < 8; ++i) sp[i] = 0;  // r4-r11
  sp[8] = EXC_RETURN_THREAD_PSP;               // a basic frame
  StackType_t *frame = sp + 9;
  frame[FRAME_R0] = reinterpret_cast<uint32_t>(param);
  frame[FRAME_R1] = 0;
  frame[FRAME_R2] = 0;
  frame[FRAME_R3] = 0;
  frame[FRAME_R12] = 0;
  frame[FRAME_LR] = reinterpret_cast<uint32_t>(&kx_task_return_address);
  frame[FRAME_PC] = reinterpret_cast<uint32_t>(code) & ~1u;
  frame[FRAME_XPSR] = XPSR_THUMB;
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

// Where the switch code finds what it needs, checked against the C++ layout.
constexpr unsigned kCurrentOffset = offsetof(kx::Scheduler, pxCurrentTCB);
constexpr unsigned kBitmapOffset = offsetof(kx::Scheduler, uxTopReadyPriority);
constexpr unsigned kRingsOffset = offsetof(kx::Scheduler, pxReadyTasksLists);
constexpr unsigned kStackPointerOffset = offsetof(kx_task, pxTopOfStack);
constexpr unsigned kGuardOffset = sizeof(kx_task);  // the stack's low end follows the control block
constexpr unsigned kNameOffset = offsetof(kx_task, pcTaskName);
static_assert(kCurrentOffset == 0 && kx::kStackFill == 0xA5A5A5A5u && kx::kGuardWords == 4,
              "the switch code below assumes these");
static_assert(kGuardOffset % 4 == 0, "ldrd needs word-aligned guard words");

// SVCall: restores the first task's context and returns into it.
[[gnu::naked]] void vPortSVCHandler(void) {
  __asm volatile(
      "ldr r3, =kx_sched\n\t"
      "ldr r1, [r3]\n\t"
      "ldr r0, [r1, %[sp]]\n\t"
      "ldmia r0!, {r4-r11, lr}\n\t"
      "msr psp, r0\n\t"
      "isb\n\t"
      "mov r0, #0\n\t"
      "msr basepri, r0\n\t"
      "bx lr\n\t"
      ".ltorg\n" ::[sp] "i"(kStackPointerOffset));
}

// PendSV: saves r4-r11 (and s16-s31 when EXC_RETURN says the task has a
// floating-point frame) on the task's stack, checks the stack of the task
// switched out (its saved stack pointer above the guard, the guard intact),
// takes the head of the most urgent ready ring, restores its registers and
// returns into it. Registers r4-r11 are free once saved.
[[gnu::naked]] void xPortPendSVHandler(void) {
  __asm volatile(
      "mrs r0, psp\n\t"
      "ldr r3, =kx_sched\n\t"
      "ldr r2, [r3]\n\t"
      "tst lr, %[basic]\n\t"
      "it eq\n\t"
      "vstmdbeq r0!, {s16-s31}\n\t"
      "stmdb r0!, {r4-r11, lr}\n\t"
      "str r0, [r2, %[sp]]\n\t"
      // The saved context must lie above the guard: a frame larger than
      // what is left of the stack (a large local array) moves the stack
      // pointer past the guard at once, and leaves it intact unless the
      // function writes the bytes that lie on it.
      "add r1, r2, %[guard_end]\n\t"
      "cmp r0, r1\n\t"
      "blo 2f\n\t"
      // The guard: each word compared in turn, the chain stops at the first
      // that differs.
      "ldrd r4, r5, [r2, %[guard]]\n\t"
      "ldrd r6, r7, [r2, %[guard8]]\n\t"
      "cmp r4, #0xA5A5A5A5\n\t"
      "ittt eq\n\t"
      "cmpeq r5, #0xA5A5A5A5\n\t"
      "cmpeq r6, #0xA5A5A5A5\n\t"
      "cmpeq r7, #0xA5A5A5A5\n\t"
      "bne 2f\n"
      // The pick, under the mask: a handler that wakes a task meanwhile
      // decides from the running task whether to ask for a switch, so it
      // must see either the old one with the old choice or the new one.
      "1:\n\t"
      "movs r0, %[mask]\n\t"
      "msr basepri, r0\n\t"
      "ldr r1, [r3, %[bitmap]]\n\t"
      "clz r1, r1\n\t"
      // Ring 31 - clz: the offset of ring 31 less 4 bytes per leading zero.
      "sub r1, r3, r1, lsl #2\n\t"
      "ldr r2, [r1, %[ring31]]\n\t"
      "str r2, [r3]\n\t"
      "movs r0, #0\n\t"
      "msr basepri, r0\n\t"
      "ldr r0, [r2, %[sp]]\n\t"
      "ldmia r0!, {r4-r11, lr}\n\t"
      "tst lr, %[basic]\n\t"
      "it eq\n\t"
      "vldmiaeq r0!, {s16-s31}\n\t"
      // No ISB: the exception return is context synchronizing, and it is
      // what uses the new PSP.
      "msr psp, r0\n\t"
      "bx lr\n"
      // The stack overflowed: the hook, under the mask, with the task's
      // handle and name; if it returns, the switch goes on.
      "2:\n\t"
      "movs r0, %[mask]\n\t"
      "msr basepri, r0\n\t"
      "mov r0, r2\n\t"
      "add r1, r2, %[name]\n\t"
      "bl vApplicationStackOverflowHook\n\t"
      "ldr r3, =kx_sched\n\t"
      "b 1b\n\t"
      ".ltorg\n" ::[sp] "i"(kStackPointerOffset),
      [guard] "i"(kGuardOffset), [guard8] "i"(kGuardOffset + 8), [guard_end] "i"(kGuardOffset + 4 * kx::kGuardWords),
      [mask] "i"(configMAX_SYSCALL_INTERRUPT_PRIORITY), [bitmap] "i"(kBitmapOffset),
      [ring31] "i"(kRingsOffset + 31 * sizeof(void *)), [name] "i"(kNameOffset), [basic] "i"(EXC_RETURN_BASIC));
}

}  // extern "C"
