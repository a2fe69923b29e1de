// A task function that returns: the kernel masks at the system-call ceiling
// and spins, so neither the tick nor any switch happens again; interrupts
// more urgent than the ceiling still run.
#include "harness.h"
#include "kernel/kernel.h"

extern "C" void kx_task_exit(void);

namespace {

volatile uint32_t g_other_runs;
volatile TickType_t g_tick_at_return;
volatile uint32_t g_probes;

void prvReturns(void *) {
  vTaskDelay(3);
  g_tick_at_return = xTaskGetTickCount();
  kxt::timer0_periodic(5 * (configSYSTICK_RELOAD + 1));  // probe every 5 ticks' worth of time
}

void prvOther(void *) {
  for (;;) g_other_runs = g_other_runs + 1;
}

}  // namespace

// Probe at 0x40, above the ceiling.
extern "C" void Irq8_Handler(void) {
  kxt::timer0_clear();
  const uint32_t n = g_probes + 1;
  g_probes = n;
  kxt::check(kxt::basepri() == configMAX_SYSCALL_INTERRUPT_PRIORITY, "the stop after a return does not mask");
  kxt::check(xTaskGetTickCount() == g_tick_at_return, "the tick still runs after a task returned");
  // The interrupted code is the exit loop, on the returned task's stack.
  uint32_t psp;
  __asm volatile("mrs %0, psp" : "=r"(psp));
  const uint32_t pc = reinterpret_cast<const uint32_t *>(psp)[6];
  const uint32_t entry = reinterpret_cast<uint32_t>(&kx_task_exit) & ~1u;
  kxt::check(pc >= entry && pc < entry + 64, "the processor is not spinning in the task exit");
  static uint32_t other_seen;
  if (n == 1) other_seen = g_other_runs;
  kxt::check(g_other_runs == other_seen, "another task ran after a task returned");
  if (n == 4) kxt::pass();
}

int main(void) {
  kxt::start(250000000);
  kxt::irq_enable(kxt::kTimer0Irq, 0x40);
  kxt::check(xTaskCreate(prvReturns, "returns", 256, nullptr, 2, nullptr) == pdPASS, "create");
  kxt::check(xTaskCreate(prvOther, "other", 256, nullptr, 1, nullptr) == pdPASS, "create");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
