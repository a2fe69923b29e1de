#include "noise.h"

#include "harness.h"
#include "kernel/kernel.h"
#include "regs/nvic.h"
#include "seam/hw.h"

namespace {

TaskHandle_t g_sink;
volatile uint32_t g_interrupts, g_taken;

void prvSink(void *) {
  for (;;) g_taken = g_taken + ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
}

}  // namespace

namespace kxt {

void noise_init() {
  check(xTaskCreate(prvSink, "noise", 128, nullptr, 3, &g_sink) == pdPASS, "create the noise task");
  irq_enable(kTimer0Irq, configMAX_SYSCALL_INTERRUPT_PRIORITY);
}

void noise_on() {
  g_interrupts = 0;
  g_taken = 0;
  timer0_periodic(kNoisePeriod - 1);
}

// Stopped, and an interrupt that came meanwhile no longer pending.
void noise_off() {
  timer0_stop();
  hw::write32(NVIC_BASE + NVIC_O_ICPR + 4 * (kTimer0Irq / 32), 1u << (kTimer0Irq % 32));
}

void noise_check(const char *name, uint32_t counts) {
  const uint32_t n = g_interrupts;
  // The timer's own count of periods, give or take the one in progress at
  // each end.
  check(n + 1 >= counts / kNoisePeriod && n <= counts / kNoisePeriod + 1,
        "timer 0 did not interrupt once a period on IRQ 8");
  check(g_taken == n, "a notification from the timer interrupt was lost");
  puts(name);
  puts(".interrupts: ");
  put_u32(n);
  puts(" interrupts\n");
}

}  // namespace kxt

extern "C" void Irq8_Handler(void) {
  kxt::timer0_clear();
  g_interrupts = g_interrupts + 1;
  BaseType_t woken = pdFALSE;
  vTaskNotifyGiveFromISR(g_sink, &woken);
  portYIELD_FROM_ISR(woken);
}
