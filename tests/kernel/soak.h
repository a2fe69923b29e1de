// The kernel soak: seventeen tasks at eight priorities beside the timer
// service, and four interrupt handlers, work the kernel's services at once,
// at rates and phases drawn from a seed, while the invariants of each
// service are checked as they go and at the end. One source for the
// emulated core and the host port; each supplies the platform part declared
// below and calls the handlers from its vector table.
#pragma once

#include <stdint.h>

namespace soak {

struct Settings {
  uint32_t seed;
  uint32_t ticks;  // length of the run in kernel ticks
};

// From main, with the platform's handlers installed and enabled (the sources
// start once the scheduler runs): creates every task, queue, semaphore,
// mutex and timer and starts the scheduler. Does not return.
[[noreturn]] void run(const Settings &settings);

// The interrupt handlers and their priorities.
constexpr uint8_t kPriorityNoise = 0x80;  // above the kernel's ceiling: no kernel calls
constexpr uint8_t kPriorityB = 0xA0;      // at the ceiling
constexpr uint8_t kPriorityA = 0xC0;
constexpr uint8_t kPriorityC = 0xE0;  // the kernel's own level
void isr_a();                         // periodic source A
void isr_noise();                     // periodic source N
void isr_b();                         // raised by software from isr_noise
void isr_c();                         // raised by software from isr_a

// Periods of the two sources, in processor cycles.
constexpr uint32_t kPeriodAMin = 2500, kPeriodASpan = 9000;
constexpr uint32_t kPeriodNoiseMin = 3000, kPeriodNoiseSpan = 12000;

namespace platform {
// The kernel tick is running: the platform may set the length of a tick.
void tick_started();
void start_sources(uint32_t period_a, uint32_t period_noise);
void stop_sources();
// A new period from the next interrupt of the source on.
void set_period_a(uint32_t cycles);
void set_period_noise(uint32_t cycles);
// Each periodic handler first acknowledges its source.
void ack_a();
void ack_noise();
void raise_b();
void raise_c();
// Computation of about `cycles` processor cycles, without memory access.
void work(uint32_t cycles);
void print(const char *key, uint32_t value);  // "soak.<key>: <value>"
void print_text(const char *text);
[[noreturn]] void pass();
[[noreturn]] void fail(const char *what);
}  // namespace platform

}  // namespace soak
