// mailbag: four senders post records by value and by pointer through two
// queues; two receivers print where each came from.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "queue_task.h"
#include "seam/cpu.h"

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  vQueueTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
