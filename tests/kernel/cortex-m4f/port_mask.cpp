// The kernel's critical sections hold off the interrupts at the system-call
// ceiling (0xA0) and less urgent ones, and only those: a more urgent
// interrupt still runs inside them. The mask is raised from the first kernel
// call in main until the scheduler starts.
#include "harness.h"
#include "kernel/kernel.h"

namespace {

volatile uint32_t g_hits[4];  // ceiling 0xA0, urgent 0x80, kernel level 0xE0, nesting test 0xC0
volatile uint32_t g_seen_in_isr[2];

void pend_and_sync(unsigned irq) {
  kxt::irq_pend(irq);
  __asm volatile("dsb\n\tisb" ::: "memory");
}

void prvTest(void *) {
  kxt::check(kxt::basepri() == 0, "tasks start unmasked");
  kxt::check(g_hits[0] == 1, "the interrupt held off in main did not run when the scheduler started");
  g_hits[0] = 0;

  taskENTER_CRITICAL();
  kxt::check(kxt::basepri() == configMAX_SYSCALL_INTERRUPT_PRIORITY, "critical section mask");
  pend_and_sync(kxt::kSoftIrqA);  // at the ceiling
  pend_and_sync(kxt::kSoftIrqB);  // more urgent
  pend_and_sync(kxt::kSoftIrqC);  // at the kernel's own level
  kxt::check(g_hits[1] == 1, "an interrupt above the ceiling was held off by a critical section");
  kxt::check(g_hits[0] == 0, "an interrupt at the ceiling ran inside a critical section");
  kxt::check(g_hits[2] == 0, "an interrupt at 0xE0 ran inside a critical section");
  // Nesting keeps the mask until the outermost exit.
  taskENTER_CRITICAL();
  taskEXIT_CRITICAL();
  __asm volatile("dsb\n\tisb" ::: "memory");
  kxt::check(g_hits[0] == 0 && g_hits[2] == 0, "the inner exit of a nested critical section unmasked");
  taskEXIT_CRITICAL();
  __asm volatile("dsb\n\tisb" ::: "memory");
  kxt::check(g_hits[0] == 1 && g_hits[2] == 1, "held-off interrupts did not run at the exit");

  // From an interrupt: the saved-mask form inside a handler at 0xC0.
  pend_and_sync(kxt::kSoftIrqD);
  kxt::check(g_hits[3] == 1, "nesting handler");
  kxt::check(g_seen_in_isr[0] == 1, "an urgent interrupt was held off by a from-interrupt critical section");
  kxt::check(g_seen_in_isr[1] == 1, "an interrupt at the ceiling ran inside a from-interrupt critical section");
  kxt::check(g_hits[0] == 2, "the ceiling interrupt did not run after the from-interrupt section");
  kxt::pass();
}

}  // namespace

extern "C" void Irq24_Handler(void) { g_hits[0] = g_hits[0] + 1; }
extern "C" void Irq25_Handler(void) { g_hits[1] = g_hits[1] + 1; }
extern "C" void Irq26_Handler(void) { g_hits[2] = g_hits[2] + 1; }

extern "C" void Irq27_Handler(void) {
  g_hits[3] = g_hits[3] + 1;
  const uint32_t m = taskENTER_CRITICAL_FROM_ISR();
  const uint32_t urgent = g_hits[1];
  const uint32_t ceiling = g_hits[0];
  pend_and_sync(kxt::kSoftIrqB);
  pend_and_sync(kxt::kSoftIrqA);
  g_seen_in_isr[0] = g_hits[1] == urgent + 1;
  g_seen_in_isr[1] = g_hits[0] == ceiling;
  taskEXIT_CRITICAL_FROM_ISR(m);
}

int main(void) {
  kxt::start(2500000);
  kxt::irq_enable(kxt::kSoftIrqA, 0xA0);
  kxt::irq_enable(kxt::kSoftIrqB, 0x80);
  kxt::irq_enable(kxt::kSoftIrqC, 0xE0);
  kxt::irq_enable(kxt::kSoftIrqD, 0xC0);

  kxt::check(kxt::basepri() == 0, "reset state");
  kxt::check(xTaskCreate(prvTest, "test", 256, nullptr, 1, nullptr) == pdPASS, "create");
  // From the first kernel call until the scheduler starts, the mask stays up.
  kxt::check(kxt::basepri() == configMAX_SYSCALL_INTERRUPT_PRIORITY, "the first kernel call left the mask down");
  pend_and_sync(kxt::kSoftIrqA);
  kxt::check(g_hits[0] == 0, "an interrupt at the ceiling ran in main after a kernel call");
  pend_and_sync(kxt::kSoftIrqB);
  kxt::check(g_hits[1] == 1, "an urgent interrupt was held off in main");
  g_hits[1] = 0;
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
