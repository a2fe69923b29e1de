// Interrupts that arrive while a benchmark runs: timer 0 (IRQ 8) fires
// every kNoisePeriod counts at the system-call ceiling, and each interrupt
// gives a notification to a task more urgent than the benchmark's tasks,
// which takes it and waits again. The interrupts land at every point of the
// benchmark's kernel paths, and each one preempts it.
#pragma once

#include <stdint.h>

namespace kxt {

// A prime number of counts (about 16000 instructions): the interrupts drift
// across the rounds of any benchmark.
constexpr uint32_t kNoisePeriod = 397;

// Creates the notified task (priority 3); before the scheduler starts.
void noise_init();
void noise_on();
void noise_off();
// Fails the test unless the timer interrupted at the expected rate over
// `counts` and every notification was taken; prints "<name>.interrupts".
void noise_check(const char *name, uint32_t counts);

}  // namespace kxt
