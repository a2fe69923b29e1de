// The smallest image: reset, static data, one peripheral interrupt.
//
// main raises interrupt 0 through the NVIC's set-pending register at a
// priority the kernel would mask; the handler counts it. main then stops
// and says whether the handler ran, and what the statics held at entry.
#include <stdint.h>

#include "driverlib/interrupt.h"
#include "frame.h"
#include "regs/memmap.h"
#include "regs/nvic.h"
#include "seam/cpu.h"
#include "seam/hw.h"

volatile uint32_t g_ui32Initialised = 0x5EED;
volatile uint32_t g_ui32Taken;

extern "C" void xFrameHandler(void) { g_ui32Taken = g_ui32Taken + 1; }

int main(void) {
  const bool statics_ok = g_ui32Initialised == 0x5EED && g_ui32Taken == 0;
  IntPrioritySet(INT_IRQ0, 0xA0);
  IntEnable(INT_IRQ0);
  IntMasterEnable();
  hw::write32(NVIC_BASE + NVIC_O_ISPR, 1);  // bit 0: peripheral interrupt 0
  cpu::barrier();
  for (;;) {
    if (!statics_ok)
      cpu::stop("frame: statics not initialised");
    else if (g_ui32Taken == 1)
      cpu::stop("frame: interrupt taken once");
    else
      cpu::stop("frame: interrupt not taken");
  }
}
