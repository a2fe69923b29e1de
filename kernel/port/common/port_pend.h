// The switch request, made the same way on every port: PendSV pended in the
// core's interrupt control and state register (on the host the board's core
// model takes the store as the processor does). Included by each port's
// kx_port.h.
#pragma once

#include "regs/scb.h"
#include "seam/hw.h"

[[gnu::always_inline]] static inline void kx_port_pend_switch(void) {
  hw::write32(SCB_BASE + SCB_O_ICSR, SCB_ICSR_PENDSVSET);
}
