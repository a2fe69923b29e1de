// Each of the four guard words at the low end of a task's stack is checked
// when the task is switched out: this build changes one bit of word
// KXT_GUARD_WORD only, and the hook must run for that task from the switch
// handler.
#include "harness.h"
#include "kernel/kernel.h"
#include "kx_internal.h"  // the control block layout: where the stack's low end is

namespace {

static_assert(KXT_GUARD_WORD < 4, "the guard is four words");

TaskHandle_t g_victim;

void prvVictim(void *) {
  // A different byte lane for each word.
  kx::stack_low(xTaskGetCurrentTaskHandle())[KXT_GUARD_WORD] ^= 1u << (8 * KXT_GUARD_WORD + 3);
  vTaskDelay(1);  // switched out here
  kxt::fail("the change in the guard went unnoticed");
}

void prvBystander(void *) {
  for (;;) vTaskDelay(1);
}

}  // namespace

extern "C" void vApplicationStackOverflowHook(TaskHandle_t xTask, char *) {
  kxt::check(xTask == g_victim, "the hook got another task's handle");
  kxt::check(kxt::ipsr() == 14, "the hook did not run in the switch handler");
  kxt::pass();
}

int main(void) {
  kxt::start(25000000);
  kxt::check(xTaskCreate(prvBystander, "bystander", 256, nullptr, 1, nullptr) == pdPASS, "create");
  kxt::check(xTaskCreate(prvVictim, "victim", 200, nullptr, 2, &g_victim) == pdPASS, "create");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
