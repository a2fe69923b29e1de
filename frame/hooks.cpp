// The two kernel hooks every image provides.
#include "driverlib/interrupt.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"

extern "C" void vApplicationIdleHook(void) {}

// Called while the kernel switches out a task whose stack overflowed: its
// guard words overwritten, or its stack pointer below them. The system stops here for good, interrupts masked.
extern "C" void vApplicationStackOverflowHook(TaskHandle_t pxTask, char *pcTaskName) {
  (void)pxTask;
  IntMasterDisable();
  // Where the processor stopped, with the task's name, for the virtual
  // board's report; nothing of it remains on the target.
  char where[48] = "vApplicationStackOverflowHook: ";
  unsigned at = 31;
  for (unsigned i = 0; pcTaskName && pcTaskName[i] && at < sizeof where - 1; ++i) where[at++] = pcTaskName[i];
  where[at] = 0;
  for (;;) cpu::stop(where);
}
