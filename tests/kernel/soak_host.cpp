// The kernel soak on the virtual board through the host port:
//   kernel_soak SEED [TICKS]
// Two board events stand in for the periodic sources; the run goes on in
// a child process (see scenario.h) and its record is printed. Exit status 0
// when the soak passed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scenario.h"
#include "seam/host_calls.h"
#include "sim/machine/machine.h"
#include "tests/kernel/soak.h"

namespace {

// Runs the soak once on a simulated board: main reads the seed and length, hands image_main to
// kxh::run and steps the machine until it stops or its time is up. image_main installs the four
// handlers and enters soak::run, whose platform functions are defined here. Two events pend the
// periodic interrupts and rearm themselves while g_sources_on is set. The verdict reaches main as
// the stop reason, with the noted lines as the record.
constexpr unsigned kIrqA = 8, kIrqNoise = 10, kIrqB = 24, kIrqC = 25;
constexpr std::uint32_t kDefaultTicks = 3000;

soak::Settings g_settings;

// The child's board and its two sources.
sim::Machine *g_machine;
bool g_sources_on;
std::uint32_t g_period_a, g_period_noise;

sim::Time cycles(std::uint32_t n) { return sim::cycles_to_time(n, kxh::kCpuHz); }

void fire_a();
void fire_noise();
sim::Event g_event_a(fire_a), g_event_noise(fire_noise);

// Rearms with the period in force when it fires, so a set_period_a between two firings leaves the
// armed one alone and sets the gap after it.
void fire_a() {
  if (!g_sources_on) return;
  g_machine->exceptions().pend(sim::ExceptionEngine::kIrq0 + kIrqA);
  g_machine->scheduler().arm(g_event_a, g_machine->now() + cycles(g_period_a));
}

void fire_noise() {
  if (!g_sources_on) return;
  g_machine->exceptions().pend(sim::ExceptionEngine::kIrq0 + kIrqNoise);
  g_machine->scheduler().arm(g_event_noise, g_machine->now() + cycles(g_period_noise));
}

[[noreturn]] void stop_for_good(const char *where) {
  // With interrupts masked, no handler or task switch can follow the verdict. The text passed on
  // is what main compares with o.stopped.
  kx_core_set_primask(1);
  for (;;) kx_core_stop(where);
}

void image_main() {
  kxh::set_irq_handler(kIrqA, soak::isr_a);
  kxh::set_irq_handler(kIrqNoise, soak::isr_noise);
  kxh::set_irq_handler(kIrqB, soak::isr_b);
  kxh::set_irq_handler(kIrqC, soak::isr_c);
  kxh::irq_enable(kIrqA, soak::kPriorityA);
  kxh::irq_enable(kIrqNoise, soak::kPriorityNoise);
  kxh::irq_enable(kIrqB, soak::kPriorityB);
  kxh::irq_enable(kIrqC, soak::kPriorityC);
  soak::run(g_settings);
}

}  // namespace

namespace soak::platform {

void tick_started() {}

void start_sources(std::uint32_t period_a, std::uint32_t period_noise) {
  g_period_a = period_a;
  g_period_noise = period_noise;
  g_sources_on = true;
  g_machine->scheduler().arm(g_event_a, g_machine->now() + cycles(period_a));
  g_machine->scheduler().arm(g_event_noise, g_machine->now() + cycles(period_noise));
}

void stop_sources() {
  // A firing that still comes through after this returns before it pends or rearms.
  g_sources_on = false;
  g_machine->scheduler().disarm(g_event_a);
  g_machine->scheduler().disarm(g_event_noise);
}

void set_period_a(std::uint32_t n) { g_period_a = n; }
void set_period_noise(std::uint32_t n) { g_period_noise = n; }
void ack_a() {}
void ack_noise() {}
void raise_b() { kxh::irq_pend(kIrqB); }
void raise_c() { kxh::irq_pend(kIrqC); }
void work(std::uint32_t n) { kxh::burn(n); }

void print(const char *key, std::uint32_t value) {
  kxh::note(std::string("soak.") + key + ": " + std::to_string(value));
}

// Text goes into the record a line at a time.
std::string g_line;

// A piece without a newline waits in g_line for the next call: "ab" and then "c\n" give the single
// record line "abc".
void print_text(const char *text) {
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p != '\n') {
      g_line += *p;
      continue;
    }
    kxh::note(g_line);
    g_line.clear();
  }
}

void pass() {
  kxh::note("PASS");
  stop_for_good("soak passed");
}

void fail(const char *what) {
  // Flushes a half-built line first, so that it stands ahead of the failure in the record.
  if (!g_line.empty()) print_text("\n");
  kxh::note(std::string("FAIL: ") + what);
  stop_for_good("soak failed");
}

}  // namespace soak::platform

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s SEED [TICKS]\n", argv[0]);
    return 2;
  }
  // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so 010 is seed 8.
  g_settings.seed = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0));
  g_settings.ticks = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0)) : kDefaultTicks;
  std::printf("soak on the host port: seed %u, %u ticks\n", g_settings.seed, g_settings.ticks);
  // The time limit is twice the ticks plus two seconds: 8000 ms for the default 3000. A stop is
  // noticed between the 20 ms steps.
  const auto o = kxh::run(image_main, 0, [](sim::Machine &m) {
    g_machine = &m;
    // A tick is 1 ms; a healthy run needs little more than its ticks.
    const sim::Time end = sim::from_ms(2ull * g_settings.ticks + 2000);
    while (!m.stopped() && m.now() < end) m.run_for(sim::from_ms(20));
  });
  for (const auto &line : o.log) std::printf("%s\n", line.c_str());
  for (const auto &d : o.diagnostics) std::printf("board: %s\n", d.c_str());
  // The stop reason alone is not enough: a single board diagnostic turns a passed soak into exit
  // status 1.
  bool ok = o.error.empty() && o.stopped == "soak passed" && o.diagnostics.empty();
  if (!o.error.empty()) std::printf("FAIL: %s\n", o.error.c_str());
  if (o.stopped.empty())
    std::printf("FAIL: the soak did not finish in its time\n");
  else if (o.stopped != "soak passed" && o.stopped != "soak failed")
    std::printf("FAIL: stopped at %s\n", o.stopped.c_str());
  if (!ok) std::printf("soak: seed %u failed; rerun it with ./kx soak --seed %u\n", g_settings.seed, g_settings.seed);
  return ok ? 0 : 1;
}
