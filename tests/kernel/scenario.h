// Kernel scenarios on the virtual board. Each scenario runs in a child
// process of its own (the kernel's statics cannot be reset), on a fresh
// machine whose vector table holds the kernel's three handlers; the
// scenario's image code records what it sees, and the parent judges the
// record. All times are virtual.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/machine/machine.h"

namespace kxh {

constexpr unsigned kIrqCount = 32;
constexpr std::uint32_t kCpuHz = 120'000'000;

struct Outcome {
  std::vector<std::string> log;          // what the image recorded, in order
  std::string stopped;                   // where the processor stopped for good, or empty
  std::vector<std::string> diagnostics;  // what the board reported
  std::string error;                     // the child process failed (crash, time-out)

  bool has(const std::string &line) const;
  // The number recorded as "<key>=<n>", or -1.
  long long value(const std::string &key) const;
};

// Runs image_main as the image's main for `duration`, or lets `drive` run
// the machine instead (to inject interrupts between runs).
Outcome run(void (*image_main)(), sim::Time duration, const std::function<void(sim::Machine &)> &drive = {});

// ---- for the image code --------------------------------------------------
void note(const std::string &line);
void note_value(const std::string &key, long long v);  // "key=v"
std::uint64_t now_us();                                // virtual microseconds since reset
void burn(std::uint32_t cycles);                       // computation that takes time
// Peripheral interrupt n: its handler (called from the vector table), its
// priority, enable and software pend.
void set_irq_handler(unsigned n, void (*handler)());
void irq_enable(unsigned n, std::uint8_t priority);
void irq_pend(unsigned n);
// Replaces the stack-overflow hook's recording (the hook always stops).
extern void (*g_overflow_note)(void *task, const char *name);
// Called by the idle hook.
extern void (*g_idle_note)();

}  // namespace kxh
