// The debugger's descriptor tells the truth about the running kernel: read
// as a debugger reads it (bytes at its documented offsets, nothing of the
// kernel's headers), it finds exactly the tasks there are in the heap, each
// task's state from its links, and the registers the switch code saved:
// two tasks spin with patterns in r4-r11 (one also in s0-s31) until a more
// urgent task preempts them and checks what their stacks hold.
#include <string.h>

#include "harness.h"
#include "kernel/kernel.h"

extern "C" const uint8_t kx_debug_descriptor[];

namespace {

constexpr uint32_t kIntSeed = 0x11000000u, kFpSeed = 0x22000000u;
volatile uint32_t g_sp[2];  // the spinning tasks' stack pointers
TaskHandle_t g_sleeper, g_waiter, g_notified, g_int, g_fp, g_monitor;
QueueHandle_t g_queue;

// r0 = seed, r1 = where to store the stack pointer; then r4-r11 = seed + 4..11
// (and s<n> = seed + 0x100 + n) until preempted.
// The integer spinner leaves its stack pointer off 8-byte alignment, so that
// the exception entry skips a word and says so in the saved xpsr.
extern "C" [[gnu::naked, noreturn]] void kxt_debug_int_spin(uint32_t, volatile uint32_t *) {
  __asm volatile(
      "sub sp, sp, #4\n\t"
      "mov r2, sp\n\tstr r2, [r1]\n\t"
      "add r4, r0, #4\n\tadd r5, r0, #5\n\tadd r6, r0, #6\n\tadd r7, r0, #7\n\t"
      "add r8, r0, #8\n\tadd r9, r0, #9\n\tadd r10, r0, #10\n\tadd r11, r0, #11\n\t"
      ".global kxt_debug_int_at\n"
      "kxt_debug_int_at:\n\t"
      "b kxt_debug_int_at\n");
}

#define KXT_S(n) "add r2, r0, #0x100 + " #n "\n\tvmov s" #n ", r2\n\t"
extern "C" [[gnu::naked, noreturn]] void kxt_debug_fp_spin(uint32_t, volatile uint32_t *) {
  __asm volatile("mov r2, sp\n\tstr r2, [r1]\n\t" KXT_S(0) KXT_S(1) KXT_S(2) KXT_S(3) KXT_S(4) KXT_S(5) KXT_S(6) KXT_S(7) KXT_S(8) KXT_S(9) KXT_S(10) KXT_S(11) KXT_S(12) KXT_S(13) KXT_S(14) KXT_S(15) KXT_S(16) KXT_S(17) KXT_S(18) KXT_S(19) KXT_S(20) KXT_S(21) KXT_S(22) KXT_S(23) KXT_S(24) KXT_S(25) KXT_S(26) KXT_S(27) KXT_S(28) KXT_S(29) KXT_S(
      30) KXT_S(31) "add r4, r0, #4\n\tadd r5, r0, #5\n\tadd r6, r0, #6\n\tadd r7, r0, #7\n\t"
                    "add r8, r0, #8\n\tadd r9, r0, #9\n\tadd r10, r0, #10\n\tadd r11, r0, #11\n\t"
                    ".global kxt_debug_fp_at\n"
                    "kxt_debug_fp_at:\n\t"
                    "b kxt_debug_fp_at\n");
}
extern "C" void kxt_debug_int_at(void);
extern "C" void kxt_debug_fp_at(void);

void prvIntSpin(void *) { kxt_debug_int_spin(kIntSeed, &g_sp[0]); }
void prvFpSpin(void *) { kxt_debug_fp_spin(kFpSeed, &g_sp[1]); }
void prvSleeper(void *) {
  for (;;) vTaskDelay(1000);
}
void prvWaiter(void *) {
  uint32_t v;
  for (;;) xQueueReceive(g_queue, &v, portMAX_DELAY);
}
void prvNotified(void *) {
  for (;;) ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
}

// The descriptor, as bytes.
uint8_t d8(unsigned off) { return kx_debug_descriptor[off]; }
uint32_t d32(unsigned off) {
  uint32_t v;
  memcpy(&v, kx_debug_descriptor + off, 4);
  return v;
}
uint32_t word(uint32_t addr) { return *reinterpret_cast<const volatile uint32_t *>(addr); }
uint32_t addr(const void *p) { return reinterpret_cast<uint32_t>(p); }

// The tasks the heap walk finds: control blocks whose first word points into
// their own block past the control block.
unsigned heap_tasks(uint32_t *found, unsigned max) {
  const uint32_t heap = d32(12), bytes = d32(16), tcb_bytes = d8(20) | d8(21) << 8;
  const uint32_t header = d8(22), size_at = d8(23);
  unsigned n = 0;
  for (uint32_t off = 0; off + header <= bytes;) {
    const uint32_t size = word(heap + off + size_at);
    if (size < header || size > bytes - off) break;
    const uint32_t tcb = heap + off + header, end = heap + off + size, top = word(tcb + d8(24));
    if (end - tcb >= tcb_bytes && top >= tcb + tcb_bytes && top < end && n < max) found[n++] = tcb;
    off += size;
  }
  return n;
}

bool found_in(const uint32_t *found, unsigned n, uint32_t tcb) {
  for (unsigned i = 0; i < n; ++i)
    if (found[i] == tcb) return true;
  return false;
}

// Where a task's state link leads: back to itself through tasks only (a
// ready ring), or to a link of no task (the delay list's sentinel).
enum class Ring { kNone, kReady, kDelay };
Ring state_ring(const uint32_t *found, unsigned n, uint32_t tcb) {
  const uint32_t own = tcb + d8(25), next_at = d8(32);
  uint32_t l = word(own + next_at);
  if (l == 0) return Ring::kNone;
  for (unsigned steps = 0; steps <= n; ++steps) {
    if (l == own) return Ring::kReady;
    if (!found_in(found, n, l - d8(25))) return Ring::kDelay;
    l = word(l + next_at);
  }
  kxt::fail("a ring that does not close");
}

void check_spinner(uint32_t tcb, uint32_t seed, bool fp, uint32_t at, uint32_t sp) {
  const uint32_t top = word(tcb + d8(24));
  const uint32_t exc = word(top + d8(36));
  kxt::check(((exc & d8(40)) == 0) == fp, "the frame kind from EXC_RETURN");
  for (unsigned r = 4; r <= 11; ++r)
    kxt::check(word(top + d8(35) + 4 * (r - 4)) == seed + r, "r4-r11 in the saved context");
  const uint32_t hw = top + (fp ? d8(39) : d8(38));
  kxt::check((word(hw + 24) & ~1u) == (at & ~1u), "the saved pc is the spin loop");
  const uint32_t xpsr = word(hw + 28);
  kxt::check((xpsr & 0x01000000u) != 0, "the saved xpsr has the Thumb bit");
  const uint32_t task_sp = hw + (fp ? 104 : 32) + ((xpsr & 0x200u) ? 4 : 0);
  kxt::check(task_sp == sp, "the stack pointer the frame gives is the task's");
  if (!fp) return;
  for (unsigned s = 0; s < 16; ++s)
    kxt::check(word(hw + 32 + 4 * s) == seed + 0x100 + s, "s0-s15 in the hardware frame");
  for (unsigned s = 16; s < 32; ++s)
    kxt::check(word(top + d8(37) + 4 * (s - 16)) == seed + 0x100 + s, "s16-s31 in the saved context");
}

void prvMonitor(void *) {
  vTaskDelay(20);  // the spinners have been switched out by now, the others block
  kxt::check(d32(0) == 0x4244584Bu && d8(4) == 2 && d8(5) == 56, "magic, version and size");
  kxt::check(word(d32(8)) == addr(g_monitor), "the running task's pointer");

  uint32_t found[16];
  const unsigned n = heap_tasks(found, 16);
  const TaskHandle_t mine[] = {g_sleeper, g_waiter, g_notified, g_int, g_fp, g_monitor};
  kxt::check(n == 7, "the heap walk finds the six tasks and the idle task, and not the queue");
  for (TaskHandle_t t : mine) kxt::check(found_in(found, n, addr(t)), "a task the heap walk missed");
  const char *names[] = {"sleeper", "waiter", "notified", "intspin", "fpspin", "monitor"};
  for (unsigned i = 0; i < 6; ++i)
    kxt::check(strcmp(reinterpret_cast<const char *>(addr(mine[i]) + d8(31)), names[i]) == 0, "the name field");
  for (unsigned i = 0; i < 6; ++i)
    kxt::check(*reinterpret_cast<const uint8_t *>(addr(mine[i]) + d8(27)) == (mine[i] == g_monitor ? 2 : 1),
               "the priority field");

  const auto event_linked = [](TaskHandle_t t) { return word(addr(t) + d8(26) + d8(32)) != 0; };
  const auto notify_waiting = [](TaskHandle_t t) {
    return *reinterpret_cast<const uint8_t *>(addr(t) + d8(29)) == d8(34);
  };
  kxt::check(state_ring(found, n, addr(g_sleeper)) == Ring::kDelay && !event_linked(g_sleeper), "sleeper: delayed");
  kxt::check(state_ring(found, n, addr(g_waiter)) == Ring::kNone && event_linked(g_waiter), "waiter: on the queue");
  kxt::check(
      state_ring(found, n, addr(g_notified)) == Ring::kNone && !event_linked(g_notified) && notify_waiting(g_notified),
      "notified: waiting for a notification, on no list");
  kxt::check(state_ring(found, n, addr(g_int)) == Ring::kReady && state_ring(found, n, addr(g_fp)) == Ring::kReady,
             "the spinners: ready");
  kxt::check(state_ring(found, n, addr(g_monitor)) == Ring::kReady, "the running task is in its ready ring");

  check_spinner(addr(g_int), kIntSeed, false, addr(reinterpret_cast<const void *>(&kxt_debug_int_at)), g_sp[0]);
  check_spinner(addr(g_fp), kFpSeed, true, addr(reinterpret_cast<const void *>(&kxt_debug_fp_at)), g_sp[1]);

  const uint32_t tcb_bytes = d8(20) | d8(21) << 8;
  for (TaskHandle_t t : mine)
    for (unsigned i = 0; i < 4u * d8(41); ++i)
      kxt::check(*reinterpret_cast<const uint8_t *>(addr(t) + tcb_bytes + i) == d8(42), "the guard's fill");
  kxt::line("port_debug.tasks", n, "tasks");
  kxt::pass();
}

}  // namespace

int main(void) {
  kxt::start(25000000);
  g_queue = xQueueCreate(2, sizeof(uint32_t));
  kxt::check(g_queue != nullptr, "queue");
  kxt::check(xTaskCreate(prvSleeper, "sleeper", 128, nullptr, 1, &g_sleeper) == pdPASS, "create");
  kxt::check(xTaskCreate(prvWaiter, "waiter", 128, nullptr, 1, &g_waiter) == pdPASS, "create");
  kxt::check(xTaskCreate(prvNotified, "notified", 128, nullptr, 1, &g_notified) == pdPASS, "create");
  kxt::check(xTaskCreate(prvIntSpin, "intspin", 128, nullptr, 1, &g_int) == pdPASS, "create");
  kxt::check(xTaskCreate(prvFpSpin, "fpspin", 128, nullptr, 1, &g_fp) == pdPASS, "create");
  kxt::check(xTaskCreate(prvMonitor, "monitor", 256, nullptr, 2, &g_monitor) == pdPASS, "create");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
