// stackspill: test firmware for the kernel's stack-overflow check on the
// chip. Its task formats a record in a scratch buffer larger than its whole
// stack and waits a tick before posting it: the frame moves the stack
// pointer below the stack's low end in one step, and only the buffer's
// first bytes, far below the guard words, are written. The kernel stops in
// the stack-overflow hook when it switches the task out for that wait. The
// queue is made first, so its storage lies just below the task in the heap
// and takes what the frame writes there.
#include <stdint.h>

#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"

namespace {

constexpr unsigned kRecordBytes = 64;
constexpr unsigned kScratchBytes = 1024;  // twice the task's stack
constexpr uint16_t kStackWords = 128;

QueueHandle_t xRecords;

[[gnu::noinline]] void prvPostRecord(uint32_t n) {
  char scratch[kScratchBytes];
  const char text[] = "record ";
  unsigned at = 0;
  for (; text[at] != '\0'; ++at) scratch[at] = text[at];
  scratch[at++] = static_cast<char>('0' + n % 10);
  scratch[at] = '\0';
  vTaskDelay(1);
  xQueueSend(xRecords, scratch, 0);
}

void prvSpillTask(void *) {
  // Once the queue is full the records are dropped: nothing reads them.
  for (uint32_t n = 0;; ++n) prvPostRecord(n);
}

}  // namespace

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  xRecords = xQueueCreate(16, kRecordBytes);
  xTaskCreate(prvSpillTask, "spill", kStackWords, NULL, 1, NULL);
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
