// A send to a queue on which a more urgent task waits, until the sender runs
// again: the send, a switch, the receive returning, the next receive
// blocking and the switch back.
#include "harness.h"
#include "kernel/kernel.h"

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

void prvSender(void *) {
  uint32_t v = 1;
  xQueueSend(g_q, &v, 0);
  const uint32_t t0 = kxt::now();
  for (uint32_t i = 0; i < kRounds; ++i) xQueueSend(g_q, &v, 0);
  const uint32_t t1 = kxt::now();
  kxt::check(g_sum == kRounds + 1, "the receiver missed items");
  kxt::line("kernel.queue_send_wake", (t1 - t0) * kxt::kInstructionsPerCount / kRounds, "instructions");
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(250000000);
  g_q = xQueueCreate(4, sizeof(uint32_t));
  xTaskCreate(prvReceiver, "rx", 256, nullptr, 2, nullptr);
  xTaskCreate(prvSender, "tx", 256, nullptr, 1, nullptr);
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
