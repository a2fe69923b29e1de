// Core primitives that are not loads and stores: the barrier, and the stop
// of a processor that spins for good. Single instructions (or nothing) on
// the target; on the host they are interrupt points of the virtual board.
#pragma once

#ifdef KX_HOST
#include "seam/host_calls.h"
#endif

namespace cpu {

// DSB then ISB: writes complete and the pipeline refetches, so a pended
// exception is taken before the next instruction.
inline void barrier() {
#ifdef KX_HOST
  kx_core_barrier();
#else
  __asm volatile("dsb\n\tisb" ::: "memory");
#endif
}

// One pass of a loop that stops the processor for good. Nothing on the
// target; on the host the board reports where the processor stopped.
inline void stop(const char *where) {
#ifdef KX_HOST
  kx_core_stop(where);
#else
  (void)where;
#endif
}

}  // namespace cpu
