// Stand-ins for the kernel's exception handlers in images built before the
// kernel is linked: they stop the processor like the catch-all handlers.
#include "driverlib/cpu.h"

extern "C" [[gnu::weak]] void vPortSVCHandler(void) {
  for (;;) cpu::stop("vPortSVCHandler");
}
extern "C" [[gnu::weak]] void xPortPendSVHandler(void) {
  for (;;) cpu::stop("xPortPendSVHandler");
}
extern "C" [[gnu::weak]] void xPortSysTickHandler(void) {
  for (;;) cpu::stop("xPortSysTickHandler");
}
