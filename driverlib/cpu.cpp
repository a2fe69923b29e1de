/*
 * Unmasks or masks interrupts through PRIMASK and returns its earlier value, 1 if they were
 * already masked. A caller can thus nest critical sections by unmasking only when it got 0.
 */
#include "driverlib/cpu.h"

#ifdef KX_HOST
#include "seam/host_calls.h"

extern "C" uint32_t CPUcpsie(void) {
  const uint32_t previous = kx_core_get_primask();
  kx_core_set_primask(0);
  return previous;
}

extern "C" uint32_t CPUcpsid(void) {
  const uint32_t previous = kx_core_get_primask();
  kx_core_set_primask(1);
  return previous;
}

#else

// Read PRIMASK, change it, return what was read: three instructions.
extern "C" __attribute__((naked)) uint32_t CPUcpsie(void) {
  // A naked function has no generated return, hence the explicit bx; r0 carries the result.
  __asm volatile(
      "mrs r0, PRIMASK\n\t"
      "cpsie i\n\t"
      "bx lr\n");
}

extern "C" __attribute__((naked)) uint32_t CPUcpsid(void) {
  __asm volatile(
      "mrs r0, PRIMASK\n\t"
      "cpsid i\n\t"
      "bx lr\n");
}

#endif
