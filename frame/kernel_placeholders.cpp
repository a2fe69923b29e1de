// Stand-ins for the kernel's exception handlers in images built without
// the kernel (the frame test image): they stop like the catch-all handlers.
#include "seam/cpu.h"

extern "C" void vPortSVCHandler(void) {
  for (;;) cpu::stop("vPortSVCHandler");
}
extern "C" void xPortPendSVHandler(void) {
  for (;;) cpu::stop("xPortPendSVHandler");
}
extern "C" void xPortSysTickHandler(void) {
  for (;;) cpu::stop("xPortSysTickHandler");
}
