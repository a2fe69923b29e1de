// Test harness of the emulated-core firmware: results through semihosting,
// a time-stamp counter, a deadline that fails a hung test, and the NVIC
// operations the tests use to raise interrupts.
#pragma once

#include <stdint.h>

namespace kxt {

// The dual timer's second counter runs free as a time-stamp counter at 25 MHz:
// one count is 40 instructions under qemu -icount shift=0.
constexpr uint32_t kInstructionsPerCount = 40;

// Software-raised interrupts free on this machine, for the tests' handlers
// (Irq24_Handler ...).
constexpr unsigned kSoftIrqA = 24, kSoftIrqB = 25, kSoftIrqC = 26, kSoftIrqD = 27;
// Timer 0 interrupt (IRQ 8), for tests that want a periodic interrupt; timer
// 0 is not used otherwise.
constexpr unsigned kTimer0Irq = 8;

void puts(const char *s);
void put_u32(uint32_t v);
void line(const char *name, uint32_t value, const char *unit);  // "name: value unit"

[[noreturn]] void pass();
[[noreturn]] void fail(const char *why);
inline void check(bool ok, const char *what) {
  if (!ok) fail(what);
}

// Starts the counter and the deadline (in counts of 40 ns; interrupts at the
// most urgent priority, so no mask holds it off).
void start(uint32_t deadline_counts);
uint32_t now();  // counts since start

void irq_enable(unsigned irq, uint8_t priority);
void irq_disable(unsigned irq);  // and clears a pending request
void irq_pend(unsigned irq);
uint32_t basepri();
uint32_t primask();
uint32_t ipsr();

// Timer 0 as a periodic interrupt every `counts` + 1 counts, and stopped.
void timer0_periodic(uint32_t counts);
void timer0_clear();
// Writing the reload restarts the count: the next interrupt comes `counts`
// after the write.
void timer0_reload(uint32_t counts);
void timer0_stop();

// Dual timer, channel 1: a second periodic interrupt (IRQ 10).
constexpr unsigned kDualTimerIrq = 10;
void dualtimer_periodic(uint32_t counts);
void dualtimer_clear();
// The period from the next reload on; the running count is left alone.
void dualtimer_reload(uint32_t counts);
void dualtimer_stop();

// What follows the program name on the emulator's command line (-append),
// or "" without one.
const char *command_line();

}  // namespace kxt
