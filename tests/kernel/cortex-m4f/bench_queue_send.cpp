// A send to a queue on which a more urgent task waits, until the sender runs
// again: the send, a switch, the receive returning, the next receive
// blocking and the switch back. Measured once quiet and once with timer
// interrupts arriving throughout (noise.h).
#include "harness.h"
#include "kernel/kernel.h"
#include "noise.h"

namespace {

constexpr uint32_t kRounds = 20000;
QueueHandle_t g_q;
volatile uint32_t g_sum;

void prvReceiver(void *) {
  uint32_t v;
  for (;;) {
    xQueueReceive(g_q, &v, portMAX_DELAY);
    g_sum = g_sum + v;
  }
}

// Instructions per round; `counts` gets the time the rounds took.
uint32_t measure(uint32_t &counts) {
  const uint32_t v = 1;
  const uint32_t sum0 = g_sum;
  const uint32_t t0 = kxt::now();
  for (uint32_t i = 0; i < kRounds; ++i) xQueueSend(g_q, &v, 0);
  counts = kxt::now() - t0;
  kxt::check(g_sum - sum0 == kRounds, "the receiver missed items");
  return counts * kxt::kInstructionsPerCount / kRounds;
}

void prvSender(void *) {
  const uint32_t v = 1;
  xQueueSend(g_q, &v, 0);
  uint32_t counts;
  kxt::line("kernel.queue_send_wake", measure(counts), "instructions");
  kxt::noise_on();
  const uint32_t with_irq = measure(counts);
  kxt::noise_off();
  kxt::line("kernel.queue_send_wake.with_irq", with_irq, "instructions");
  kxt::noise_check("kernel.queue_send_wake.with_irq", counts);
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(250000000);
  g_q = xQueueCreate(4, sizeof(uint32_t));
  xTaskCreate(prvReceiver, "rx", 256, nullptr, 2, nullptr);
  xTaskCreate(prvSender, "tx", 256, nullptr, 1, nullptr);
  kxt::noise_init();
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
