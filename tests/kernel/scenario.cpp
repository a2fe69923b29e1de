/*
 * Runs a kernel image in a forked child and carries its record back through a pipe. The child
 * builds the machine, runs the image and gathers notes in memory; when the run ends it writes them
 * as text lines tagged L for log, S for the stop and D for diagnostics. The parent reads to end of
 * file, reaps the child and sorts the lines into an Outcome by tag. Nothing is written earlier, so
 * a child that dies during the run leaves only an error.
 */
#include "scenario.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kernel/kernel.h"
#include "seam/host_calls.h"
#include "seam/hw.h"
#include "sim/machine/host_core.h"

namespace kxh {

// A hook set by image code ends with its child; one set before run() is copied in by fork and
// stays set for later scenarios.
void (*g_overflow_note)(void *, const char *) = nullptr;
void (*g_idle_note)() = nullptr;

namespace {

// State of the child process only: each scenario has a process of its own.
void (*g_image_main)() = nullptr;
std::vector<std::string> *g_log = nullptr;
void (*g_irq_handlers[kIrqCount])() = {};

constexpr std::uint32_t NVIC_ISER = 0xE000E100;
constexpr std::uint32_t NVIC_ISPR = 0xE000E200;
constexpr std::uint32_t NVIC_IPR = 0xE000E400;

void reset_handler() {
  g_image_main();
  for (;;) kx_core_stop("main returned");
}
void unexpected_exception() {
  for (;;) kx_core_stop("unexpected_exception exception");
}

// The vector table is constant, so each entry looks up its handler when the interrupt arrives;
// set_irq_handler can therefore change it mid-run.
template <unsigned N>
void irq_trampoline() {
  if (g_irq_handlers[N])
    g_irq_handlers[N]();
  else
    unexpected_exception();
}

// Position is the exception number: 1 reset, 11 SVC, 14 PendSV, 15 SysTick, and peripheral
// interrupt n at 16 + n, so interrupt 8 sits at 24.
template <unsigned... N>
constexpr std::array<sim::Handler, 16 + kIrqCount> make_vectors(std::integer_sequence<unsigned, N...>) {
  return {nullptr,
          reset_handler,
          unexpected_exception,
          unexpected_exception,
          unexpected_exception,
          unexpected_exception,
          unexpected_exception,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          vPortSVCHandler,
          unexpected_exception,
          nullptr,
          xPortPendSVHandler,
          xPortSysTickHandler,
          irq_trampoline<N>...};
}
const auto g_vectors = make_vectors(std::make_integer_sequence<unsigned, kIrqCount>{});

void write_all(int fd, const std::string &s) {
  const char *p = s.data();
  size_t left = s.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

bool Outcome::has(const std::string &line) const {
  for (const auto &l : log)
    if (l == line) return true;
  return false;
}

// The first match wins, so a key noted twice yields its earlier number. The "=" in the prefix
// keeps key "run" from matching "runs=3".
long long Outcome::value(const std::string &key) const {
  const std::string prefix = key + "=";
  for (const auto &l : log)
    if (l.rfind(prefix, 0) == 0) return std::atoll(l.c_str() + prefix.size());
  return -1;
}

Outcome run(void (*image_main)(), sim::Time duration, const std::function<void(sim::Machine &)> &drive) {
  int fds[2];
  if (pipe(fds) != 0) return Outcome{{}, {}, {}, "pipe failed"};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(120);  // a hung scenario fails instead of blocking the suite
    std::vector<std::string> log;
    g_log = &log;
    g_image_main = image_main;
    sim::Machine m(sim::MachineConfig{kIrqCount, kCpuHz});
    sim::HostCore core(m);
    core.set_vectors(g_vectors.data(), static_cast<unsigned>(g_vectors.size()));
    if (drive)
      drive(m);
    else
      m.run_for(duration);
    // One record per line: a note must not contain a newline, or its tail would be read as a
    // separate record.
    std::string out;
    for (const auto &l : log) out += "L " + l + "\n";
    if (m.stopped()) out += "S " + m.stop_where() + "\n";
    for (const auto &d : m.diagnostics()) out += "D " + d + "\n";
    write_all(fds[1], out);
    close(fds[1]);
    _exit(0);
  }
  // While the parent held this write end open, its read loop would never see end of file.
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after the reading, since a child whose output overfills the pipe cannot exit
  // until someone drains it.
  waitpid(pid, &status, 0);
  Outcome o;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    o.error = "scenario process failed (status " + std::to_string(status) + ")";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // An empty note still arrives as "L " with length 2, so it is kept.
    if (line.size() < 2) continue;
    const std::string body = line.substr(2);
    if (line[0] == 'L') o.log.push_back(body);
    if (line[0] == 'S') o.stopped = body;
    if (line[0] == 'D') o.diagnostics.push_back(body);
  }
  return o;
}

void note(const std::string &line) {
  if (g_log) g_log->push_back(line);
}
void note_value(const std::string &key, long long v) { note(key + "=" + std::to_string(v)); }
std::uint64_t now_us() { return sim::to_ns(sim::HostCore::active().machine().now()) / 1000; }
void burn(std::uint32_t cycles) {
  // In slices, so that no tick is lost inside one long computation.
  constexpr std::uint32_t kSlice = 1000;
  // 2500 cycles run as 1000, 1000 and 500.
  for (; cycles > kSlice; cycles -= kSlice) kx_core_cycles(kSlice);
  kx_core_cycles(cycles);
}

void set_irq_handler(unsigned n, void (*handler)()) { g_irq_handlers[n] = handler; }
void irq_enable(unsigned n, std::uint8_t priority) {
  // The priority goes in before the enable, so an already pending interrupt cannot be taken at the
  // old one.
  hw::write8(NVIC_IPR + n, priority);
  hw::write32(NVIC_ISER + 4 * (n / 32), 1u << (n % 32));
}
void irq_pend(unsigned n) {
  hw::write32(NVIC_ISPR + 4 * (n / 32), 1u << (n % 32));
  kx_core_barrier();
}

}  // namespace kxh

// The hooks an image's main module provides.
extern "C" void vApplicationIdleHook(void) {
  if (kxh::g_idle_note) kxh::g_idle_note();
}

extern "C" void vApplicationStackOverflowHook(TaskHandle_t xTask, char *pcTaskName) {
  if (kxh::g_overflow_note)
    kxh::g_overflow_note(xTask, pcTaskName);
  else
    kxh::note(std::string("overflow:") + pcTaskName);
  // Masks interrupts first, so that no tick or handler runs on after the overflow.
  kx_core_set_primask(1);
  for (;;) kx_core_stop("vApplicationStackOverflowHook");
}
