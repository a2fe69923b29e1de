// An interrupt notifies a more urgent task, which takes the notification and
// waits again, until the interrupted task runs again; and the latency from
// the handler's first instruction to the woken task's return from its wait.
// The round trip is measured once quiet and once with timer interrupts
// arriving throughout (noise.h).
#include "harness.h"
#include "kernel/kernel.h"
#include "noise.h"
#include "regs/nvic.h"
#include "seam/hw.h"

namespace {

constexpr uint32_t kRounds = 20000;
constexpr uint32_t NVIC_ISPR0 = NVIC_BASE + NVIC_O_ISPR;  // interrupts 0-31
TaskHandle_t g_roundtrip, g_latency;
volatile uint32_t g_isr_stamp;
volatile uint32_t g_latency_sum;

void prvRoundTrip(void *) {
  for (;;) ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
}

void prvLatency(void *) {
  for (;;) {
    ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
    g_latency_sum = g_latency_sum + (kxt::now() - g_isr_stamp);
  }
}

// Instructions per round trip; `counts` gets the time the rounds took.
uint32_t measure(uint32_t &counts) {
  const uint32_t t0 = kxt::now();
  for (uint32_t i = 0; i < kRounds; ++i) hw::write32(NVIC_ISPR0, 1u << kxt::kSoftIrqA);
  counts = kxt::now() - t0;
  return counts * kxt::kInstructionsPerCount / kRounds;
}

void prvLow(void *) {
  hw::write32(NVIC_ISPR0, 1u << kxt::kSoftIrqA);
  uint32_t counts;
  kxt::line("kernel.isr_notify_roundtrip", measure(counts), "instructions");
  for (uint32_t i = 0; i < kRounds; ++i) hw::write32(NVIC_ISPR0, 1u << kxt::kSoftIrqB);
  kxt::line("kernel.isr_to_task_latency", g_latency_sum * kxt::kInstructionsPerCount / kRounds, "instructions");
  kxt::noise_on();
  const uint32_t with_irq = measure(counts);
  kxt::noise_off();
  kxt::line("kernel.isr_notify_roundtrip.with_irq", with_irq, "instructions");
  kxt::noise_check("kernel.isr_notify_roundtrip.with_irq", counts);
  kxt::pass();
}

}  // namespace

extern "C" void Irq24_Handler(void) {
  BaseType_t woken = pdFALSE;
  vTaskNotifyGiveFromISR(g_roundtrip, &woken);
  portYIELD_FROM_ISR(woken);
}

extern "C" void Irq25_Handler(void) {
  g_isr_stamp = kxt::now();
  BaseType_t woken = pdFALSE;
  vTaskNotifyGiveFromISR(g_latency, &woken);
  portYIELD_FROM_ISR(woken);
}

int main(void) {
  kxt::start(250000000);
  kxt::irq_enable(kxt::kSoftIrqA, 0xC0);
  kxt::irq_enable(kxt::kSoftIrqB, 0xC0);
  xTaskCreate(prvRoundTrip, "roundtrip", 256, nullptr, 2, &g_roundtrip);
  xTaskCreate(prvLatency, "latency", 256, nullptr, 2, &g_latency);
  xTaskCreate(prvLow, "low", 256, nullptr, 1, nullptr);
  kxt::noise_init();
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
