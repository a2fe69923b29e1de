// pressnudge: either button toggles LED bit 0 through a task notification,
// and the task says which way it went.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "notify_task.h"
#include "seam/cpu.h"

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  vBlinkyTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
