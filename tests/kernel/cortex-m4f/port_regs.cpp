// Every register of a task survives preemption: four equal-priority tasks
// (two that use the floating-point unit, two that never do) hold patterns in
// r1-r12, lr and, for the first two, s0-s31, and check them in a loop while
// the tick slices between them and a fast timer interrupt, which clobbers
// the caller-saved registers and s0-s15, wakes a floating-point task of
// higher priority that clobbers all of s0-s31.
#include "harness.h"
#include "kernel/kernel.h"
#include "regs/systick.h"

namespace {

volatile uint32_t g_loops[4];
volatile uint32_t g_wakes;
TaskHandle_t g_churn;

// Loads the patterns, then checks them forever; a mismatch fails the test.
// r0 = seed, r1 = counter address.
// clang-format off
#define KXT_INT_SETUP \
  "mov r2, r1\n\t" "mov r3, r0\n\t" \
  "add r4, r3, #1\n\t" "add r5, r3, #2\n\t" "add r6, r3, #3\n\t" "add r7, r3, #4\n\t" \
  "add r8, r3, #5\n\t" "add r9, r3, #6\n\t" "add r10, r3, #7\n\t" "add r11, r3, #8\n\t" \
  "add r12, r3, #9\n\t" "add r1, r3, #10\n\t" "add lr, r3, #11\n\t"
#define KXT_CHECK(reg, k) "sub r0, " reg ", r3\n\t" "cmp r0, #" #k "\n\t" "bne 9f\n\t"
#define KXT_INT_CHECKS \
  KXT_CHECK("r4", 1) KXT_CHECK("r5", 2) KXT_CHECK("r6", 3) KXT_CHECK("r7", 4) KXT_CHECK("r8", 5) \
  KXT_CHECK("r9", 6) KXT_CHECK("r10", 7) KXT_CHECK("r11", 8) KXT_CHECK("r12", 9) KXT_CHECK("r1", 10) \
  KXT_CHECK("lr", 11)
#define KXT_FP_SET(n) "add r0, r3, #" #n "+100\n\tvmov s" #n ", r0\n\t"
#define KXT_FP_CHECK(n) "vmov r0, s" #n "\n\tsub r0, r0, r3\n\tcmp r0, #" #n "+100\n\tbne 9f\n\t"
#define KXT_FP_ALL(M) \
  M(0) M(1) M(2) M(3) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11) M(12) M(13) M(14) M(15) \
  M(16) M(17) M(18) M(19) M(20) M(21) M(22) M(23) M(24) M(25) M(26) M(27) M(28) M(29) M(30) M(31)
#define KXT_COUNT "ldr r0, [r2]\n\t" "add r0, r0, #1\n\t" "str r0, [r2]\n\t"
// clang-format on

extern "C" [[gnu::naked, noreturn]] void kxt_int_loop(uint32_t, volatile uint32_t *) {
  __asm volatile(KXT_INT_SETUP "1:\n\t" KXT_INT_CHECKS KXT_COUNT
                               "b 1b\n\t"
                               "9:\n\t"
                               "b kxt_reg_fail\n");
}

extern "C" [[gnu::naked, noreturn]] void kxt_fp_loop(uint32_t, volatile uint32_t *) {
  __asm volatile(KXT_INT_SETUP KXT_FP_ALL(KXT_FP_SET) "1:\n\t" KXT_INT_CHECKS KXT_FP_ALL(KXT_FP_CHECK) KXT_COUNT
                 "b 1b\n\t"
                 "9:\n\t"
                 "b kxt_reg_fail\n");
}

extern "C" [[noreturn]] void kxt_reg_fail(void) { kxt::fail("a register lost its value across a switch"); }

struct Worker {
  uint32_t seed;
  bool fp;
  volatile uint32_t *counter;
};
const Worker g_workers[4] = {
    {0x10000000u, false, &g_loops[0]},
    {0x20000000u, true, &g_loops[1]},
    {0x30000000u, false, &g_loops[2]},
    {0x40000000u, true, &g_loops[3]},
};

void prvWorker(void *arg) {
  const Worker *w = static_cast<const Worker *>(arg);
  if (w->fp)
    kxt_fp_loop(w->seed, w->counter);
  else
    kxt_int_loop(w->seed, w->counter);
}

// Woken by the timer interrupt: scribbles over every floating-point register.
void prvChurn(void *) {
  for (;;) {
    ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
    g_wakes = g_wakes + 1;
    __asm volatile(
        "mov r0, #0x5A\n\t"
        "vmov s0, r0\n\tvmov s1, r0\n\tvmov s2, r0\n\tvmov s3, r0\n\t"
        "vmov s4, r0\n\tvmov s5, r0\n\tvmov s6, r0\n\tvmov s7, r0\n\t"
        "vmov s8, r0\n\tvmov s9, r0\n\tvmov s10, r0\n\tvmov s11, r0\n\t"
        "vmov s12, r0\n\tvmov s13, r0\n\tvmov s14, r0\n\tvmov s15, r0\n\t"
        "vmov s16, r0\n\tvmov s17, r0\n\tvmov s18, r0\n\tvmov s19, r0\n\t"
        "vmov s20, r0\n\tvmov s21, r0\n\tvmov s22, r0\n\tvmov s23, r0\n\t"
        "vmov s24, r0\n\tvmov s25, r0\n\tvmov s26, r0\n\tvmov s27, r0\n\t"
        "vmov s28, r0\n\tvmov s29, r0\n\tvmov s30, r0\n\tvmov s31, r0\n\t" ::
            : "r0", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s12", "s13", "s14",
              "s15", "s16", "s17", "s18", "s19", "s20", "s21", "s22", "s23", "s24", "s25", "s26", "s27", "s28", "s29",
              "s30", "s31", "memory");
  }
}

void prvMonitor(void *) {
  // A faster tick than the board's, so that slices change often.
  hw::write32(SYSTICK_BASE + SYSTICK_O_LOAD, 1999);
  kxt::timer0_periodic(337);
  uint32_t last[4] = {};
  for (unsigned round = 0; round < 40; ++round) {
    vTaskDelay(10);
    for (unsigned i = 0; i < 4; ++i) {
      kxt::check(g_loops[i] != last[i], "a worker did not run in a period of ten ticks");
      last[i] = g_loops[i];
    }
  }
  kxt::check(g_wakes > 1000, "the interrupt-driven task ran too rarely");
  kxt::line("port_regs.wakes", g_wakes, "switches");
  kxt::pass();
}

}  // namespace

// Timer 0: clobbers what an interrupt may clobber, then wakes the churn task.
extern "C" void Irq8_Handler(void) {
  __asm volatile(
      "mov r0, #0x77\n\t"
      "vmov s0, r0\n\tvmov s1, r0\n\tvmov s2, r0\n\tvmov s3, r0\n\t"
      "vmov s4, r0\n\tvmov s5, r0\n\tvmov s6, r0\n\tvmov s7, r0\n\t"
      "vmov s8, r0\n\tvmov s9, r0\n\tvmov s10, r0\n\tvmov s11, r0\n\t"
      "vmov s12, r0\n\tvmov s13, r0\n\tvmov s14, r0\n\tvmov s15, r0\n\t"
      "mov r1, r0\n\tmov r2, r0\n\tmov r3, r0\n\tmov r12, r0\n\t" ::
          : "r0", "r1", "r2", "r3", "r12", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11",
            "s12", "s13", "s14", "s15", "memory");
  kxt::timer0_clear();
  BaseType_t woken = pdFALSE;
  vTaskNotifyGiveFromISR(g_churn, &woken);
  portYIELD_FROM_ISR(woken);
}

int main(void) {
  kxt::start(25000000);  // 1 s of virtual time
  kxt::irq_enable(kxt::kTimer0Irq, 0xC0);
  for (const Worker &w : g_workers)
    kxt::check(xTaskCreate(prvWorker, "worker", 128, const_cast<Worker *>(&w), 1, nullptr) == pdPASS, "create");
  kxt::check(xTaskCreate(prvChurn, "churn", 128, nullptr, 3, &g_churn) == pdPASS, "create");
  kxt::check(xTaskCreate(prvMonitor, "monitor", 256, nullptr, 4, nullptr) == pdPASS, "create");
  vTaskStartScheduler();
  kxt::fail("scheduler returned");
}
