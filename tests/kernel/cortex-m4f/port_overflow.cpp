// A task whose stack runs into its 16-byte guard is caught when it is
// switched out: the hook gets its handle and its name cut to 11 characters,
// from the switch handler; the hook masks and the system stops there.
#include <string.h>

#include "harness.h"
#include "kernel/kernel.h"
#include "kx_internal.h"  // the control block layout: where the stack's low end is

namespace {

TaskHandle_t g_victim;
volatile uint32_t g_after_hook;

void prvVictim(void *) {
  // Writes down the stack as a deep call chain would, until two words
  // into the guard.
  StackType_t *low = kx::stack_low(xTaskGetCurrentTaskHandle());
  uint32_t sp;
  __asm volatile("mov %0, sp" : "=r"(sp));
  for (StackType_t *p = reinterpret_cast<StackType_t *>(sp) - 16; p >= low + 2; --p) *p = 0;
  vTaskDelay(1);  // switched out here
  kxt::fail("the overflowing task ran again");
}

void prvBystander(void *) {
  for (;;) vTaskDelay(1);
}

}  // namespace

extern "C" void vApplicationStackOverflowHook(TaskHandle_t xTask, char *pcTaskName) {
  kxt::check(xTask == g_victim, "the hook got another task's handle");
  kxt::check(strcmp(pcTaskName, "StackBuster") == 0, "the hook did not get the name cut to 11 characters");
  kxt::check(kxt::ipsr() == 14, "the hook did not run in the switch handler");
  kxt::check(kxt::basepri() == configMAX_SYSCALL_INTERRUPT_PRIORITY, "the switch handler runs the hook under the mask");
  // What an image's hook does: mask everything, then stop.
  __asm volatile("cpsid i" ::: "memory");
  kxt::irq_pend(kxt::kSoftIrqA);
  __asm volatile("dsb\n\tisb" ::: "memory");
  kxt::check(g_after_hook == 0, "an interrupt ran after the hook masked");
  kxt::pass();
}

extern "C" void Irq24_Handler(void) { g_after_hook = g_after_hook + 1; }

int main(void) {
  kxt::start(25000000);
  kxt::irq_enable(kxt::kSoftIrqA, 0x00);
  kxt::check(xTaskCreate(prvBystander, "bystander", 256, nullptr, 1, nullptr) == pdPASS, "create");
  // 14 characters; the kernel keeps 11.
  kxt::check(xTaskCreate(prvVictim, "StackBuster_14", 200, nullptr, 2, &g_victim) == pdPASS, "create");
  kxt::check(strcmp(pcTaskGetName(g_victim), "StackBuster") == 0, "name not cut to 11 characters");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
