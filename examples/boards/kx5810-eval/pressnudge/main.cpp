// pressnudge: either button toggles LED bit 0 through a task notification,
// and the task says which way it went.
#include "driverlib/cpu.h"
#include "examples/common/kx5810_setup.h"
#include "kernel/kernel.h"
#include "notify_task.h"

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  vBlinkyTask();
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
