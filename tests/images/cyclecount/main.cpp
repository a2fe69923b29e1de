// cyclecount: the core's cycle counter times a loop of known instructions,
// and the count is printed over the console.
#include <stdint.h>

#include "bsp/kx5810-eval/setup.h"
#include "frame/vectors.h"
#include "regs/dwt.h"
#include "seam/cpu.h"
#include "seam/hw.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors = vectors::build<vectors::Part::KX5810>();

namespace {

constexpr uint32_t kPasses = 1000;
constexpr uint32_t kCyccnt = DWT_BASE + DWT_O_CYCCNT;

// The count across `passes` passes of a decrement and a branch back, read
// before and after. On the target the reads and the loop are written out,
// so that the instructions timed are known; on the host the loop is C.
uint32_t timed_loop(uint32_t passes) {
#ifdef KX_HOST
  const uint32_t before = hw::read32(kCyccnt);
  volatile uint32_t n = passes;
  while (n != 0) n = n - 1;
  return hw::read32(kCyccnt) - before;
#else
  uint32_t before, after;
  __asm volatile(
      "ldr %[before], [%[count]]\n"
      "1: subs %[n], %[n], #1\n"
      "bne 1b\n"
      "ldr %[after], [%[count]]\n"
      : [before] "=&r"(before), [after] "=&r"(after), [n] "+r"(passes)
      : [count] "r"(kCyccnt)
      : "cc", "memory");
  return after - before;
#endif
}

}  // namespace

int main(void) {
  prvSetupHardware<setup::Variant::NoBoardPins>();
  hw::write32(DEMCR, hw::read32(DEMCR) | DEMCR_TRCENA);
  hw::write32(kCyccnt, 0);
  hw::write32(DWT_BASE + DWT_O_CTRL, hw::read32(DWT_BASE + DWT_O_CTRL) | DWT_CTRL_CYCCNTENA);
  const uint32_t cycles = timed_loop(kPasses);
  UARTprintf("%u cycles\n", cycles);
  for (;;) cpu::stop("cyclecount: done");
}
