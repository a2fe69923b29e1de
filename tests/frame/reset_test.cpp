// The images' own start-up code on an emulated core: after a reset, and
// again after a second reset requested by the running program, main finds
// every initialised static at its initial value and every other static 0,
// the main stack's low end filled with 0xA5, and the floating-point unit
// usable.
#include <stdint.h>

#include "frame/vectors.h"
#include "seam/hw.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors = vectors::build<vectors::Part::KX5810>();

namespace {

// A word beyond every section: RAM keeps it across a system reset.
constexpr uint32_t kBootCount = 0x20080000;
constexpr uint32_t kBootMagic = 0xB0070000;

volatile uint32_t g_initialised[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
volatile uint32_t g_zeroed[64];
volatile float g_scale = 1.5f;

int semihost(int op, const void *arg) {
  register int r0 __asm__("r0") = op;
  register const void *r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}
void say(const char *text) { semihost(0x04, text); }
[[noreturn]] void finish(bool pass) {
  say(pass ? "PASS\n" : "FAIL\n");
  semihost(0x18, reinterpret_cast<const void *>(pass ? 0x20026 : 0x20024));  // exit: done, or error
  for (;;) {
  }
}

extern "C" uint32_t __STACK_BASE[];
// Far more than main ever uses: this much of the main stack's low end is
// never touched before main looks at it.
constexpr unsigned kUntouchedStackWords = 512;

bool stack_filled() {
  for (unsigned i = 0; i < kUntouchedStackWords; ++i)
    if (reinterpret_cast<volatile uint32_t *>(__STACK_BASE)[i] != 0xA5A5A5A5u) return false;
  return true;
}

bool statics_fresh() {
  for (unsigned i = 0; i < 4; ++i)
    if (g_initialised[i] != 0x11111111u * (i + 1)) return false;
  for (unsigned i = 0; i < 64; ++i)
    if (g_zeroed[i] != 0) return false;
  return true;
}

}  // namespace

int main(void) {
  const uint32_t boots = (hw::read32(kBootCount) & 0xFFFF0000) == kBootMagic ? hw::read32(kBootCount) & 0xFFFF : 0;
  hw::write32(kBootCount, kBootMagic | (boots + 1));
  if (!statics_fresh()) {
    say(boots == 0 ? "statics wrong after power-on reset\n" : "statics wrong after a reset that followed a run\n");
    finish(false);
  }
  if (!stack_filled()) {
    say(boots == 0 ? "main stack not filled after power-on reset\n"
                   : "main stack not filled again after a reset that followed a run\n");
    finish(false);
  }
  volatile float x = g_scale * 3.0f;  // faults unless the FPU was enabled
  if (x != 4.5f) finish(false);
  if (boots == 1) finish(true);
  // Leave the statics dirty, then reset the whole system.
  for (unsigned i = 0; i < 4; ++i) g_initialised[i] = 0xDEAD0000u + i;
  for (unsigned i = 0; i < 64; ++i) g_zeroed[i] = i + 1;
  for (unsigned i = 0; i < kUntouchedStackWords; ++i) reinterpret_cast<volatile uint32_t *>(__STACK_BASE)[i] = i;
  hw::write32(0xE000ED0C, 0x05FA0004);  // SYSRESETREQ
  for (;;) {
  }
}
