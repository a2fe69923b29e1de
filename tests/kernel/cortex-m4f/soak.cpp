// The kernel soak (tests/kernel/soak.h) on the emulated core:
//   qemu-system-arm ... -kernel soak.elf -append "SEED [TICKS]"
// Timer 0 is source A, the dual timer source N; B and C are software-raised
// interrupts. The tick is cut to 100 us so that a run sees many of them.
#include "tests/kernel/soak.h"
#include "harness.h"
#include "seam/hw.h"

namespace {

// One 25 MHz timer count is 40 instructions under -icount shift=0; the
// soak's cycles are instructions here.
constexpr uint32_t kInstructionsPerCount = kxt::kInstructionsPerCount;
constexpr uint32_t SYST_RVR = 0xE000E014;
constexpr uint32_t kTickCounts = 2500;  // 100 us, 100000 instructions
constexpr uint32_t kDefaultTicks = 20000;
constexpr unsigned kIrqB = kxt::kSoftIrqA, kIrqC = kxt::kSoftIrqB;

uint32_t parse(const char *&p) {
  while (*p == ' ') ++p;
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  return v;
}

}  // namespace

namespace soak::platform {

void tick_started() { hw::write32(SYST_RVR, kTickCounts - 1); }

void start_sources(uint32_t period_a, uint32_t period_noise) {
  kxt::timer0_periodic(period_a / kInstructionsPerCount);
  kxt::dualtimer_periodic(period_noise / kInstructionsPerCount);
}

void stop_sources() {
  kxt::timer0_stop();
  kxt::dualtimer_stop();
  kxt::irq_disable(kxt::kTimer0Irq);
  kxt::irq_disable(kxt::kDualTimerIrq);
  kxt::irq_disable(kIrqB);
  kxt::irq_disable(kIrqC);
}

void set_period_a(uint32_t cycles) { kxt::timer0_reload(cycles / kInstructionsPerCount); }
void set_period_noise(uint32_t cycles) { kxt::dualtimer_reload(cycles / kInstructionsPerCount); }
void ack_a() { kxt::timer0_clear(); }
void ack_noise() { kxt::dualtimer_clear(); }
void raise_b() { kxt::irq_pend(kIrqB); }
void raise_c() { kxt::irq_pend(kIrqC); }

void work(uint32_t cycles) {
  // About four instructions a pass.
  for (uint32_t n = cycles / 4; n != 0; --n) __asm volatile("" ::: "memory");
}

void print(const char *key, uint32_t value) {
  kxt::puts("soak.");
  kxt::puts(key);
  kxt::puts(": ");
  kxt::put_u32(value);
  kxt::puts("\n");
}

void print_text(const char *text) { kxt::puts(text); }
void pass() { kxt::pass(); }
void fail(const char *what) { kxt::fail(what); }

}  // namespace soak::platform

extern "C" void Irq8_Handler(void) { soak::isr_a(); }
extern "C" void Irq10_Handler(void) { soak::isr_noise(); }
extern "C" void Irq24_Handler(void) { soak::isr_b(); }
extern "C" void Irq25_Handler(void) { soak::isr_c(); }

int main(void) {
  const char *p = kxt::command_line();
  soak::Settings s;
  s.seed = parse(p);
  s.ticks = parse(p);
  if (s.ticks == 0) s.ticks = kDefaultTicks;
  // Twice the run's instructions, and a second, before the deadline fails it.
  const uint64_t deadline = uint64_t{s.ticks} * kTickCounts * 2 + 25000000;
  kxt::start(deadline < 0xFFFFFFFFu ? static_cast<uint32_t>(deadline) : 0xFFFFFFFFu);
  kxt::irq_enable(kxt::kTimer0Irq, soak::kPriorityA);
  kxt::irq_enable(kxt::kDualTimerIrq, soak::kPriorityNoise);
  kxt::irq_enable(kIrqB, soak::kPriorityB);
  kxt::irq_enable(kIrqC, soak::kPriorityC);
  soak::run(s);
}
