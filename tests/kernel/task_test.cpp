// Tasks, the tick, time slicing, the hooks and the heap through the host port.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/kernel.h"
#include "kx_internal.h"  // the control block layout: where the stack guard is
#include "scenario.h"
#include "seam/host_calls.h"
#include "seam/hw.h"

using kxh::note;
using kxh::note_value;

namespace {

// Runs small programs on the kernel in simulated time and compares what they log with exact
// expected values. Each test hands kxh::run a body that stands for main, plus a time limit; the
// body creates its objects and in most tests starts the scheduler, and its tasks record what they
// see through note and note_value. Expectations are checked on the returned outcome, after the
// run. Task functions are lambdas without captures, so case parameters and shared handles travel
// through file-level globals, set before the code that reads them runs. A task with nothing left
// to do calls block_forever, because a task function that returns stops the whole system.
void block_forever() {
  for (;;) vTaskDelay(portMAX_DELAY);
}

// A delay counts tick edges, not elapsed time. Starting 0.3 ms into a tick, 500 ticks last 500,000
// - 300 = 499,700 us, and the bounds allow 100 us either way.
TEST(Delay, BlocksItsTicksLessThePartOfTheCurrentTickAlreadyGone) {
  auto o = kxh::run(
      [] {
        xTaskCreate(
            [](void *) {
              // Wakes on a tick edge, so that the burn below starts from a known place within the
              // tick.
              vTaskDelay(1);
              kxh::burn(kxh::kCpuHz / 1000 * 3 / 10);  // 0.3 ms into the tick
              const TickType_t t0 = xTaskGetTickCount();
              const uint64_t us0 = kxh::now_us();
              vTaskDelay(500);
              note_value("ticks", xTaskGetTickCount() - t0);
              note_value("us", kxh::now_us() - us0);
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(600));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.value("ticks"), 500);
  EXPECT_GT(o.value("us"), 499'600);
  EXPECT_LT(o.value("us"), 499'800);
}

// The reference tick advances by exactly one period per call, whether or not the call blocks, so a
// late task catches up without shifting its phase.
TEST(Delay, DelayUntilKeepsItsPeriodAndDoesNotBlockWhenBehind) {
  auto o = kxh::run(
      [] {
        xTaskCreate(
            [](void *) {
              TickType_t last = xTaskGetTickCount();
              for (int i = 0; i < 3; ++i) {
                // The work ends before the next wake is due, so the wakes stay at 5, 10 and 15
                // rather than drifting to 7, 14 and 21.
                kxh::burn(kxh::kCpuHz / 1000 * 2);  // 2 ticks of work within a 5-tick period
                const BaseType_t blocked = xTaskDelayUntil(&last, 5);
                note("blocked=" + std::to_string(blocked) + " at " + std::to_string(xTaskGetTickCount()) + " last " +
                     std::to_string(last));
              }
              // Work from tick 15 lasts until about tick 22, past the wake due at 20. The call
              // therefore returns pdFALSE at once, and last still moves only to 20.
              kxh::burn(kxh::kCpuHz / 1000 * 7);  // behind by more than a period
              BaseType_t blocked = xTaskDelayUntil(&last, 5);
              note("blocked=" + std::to_string(blocked) + " last " + std::to_string(last));
              // Called at the very tick it would wake at: it does not block.
              while (xTaskGetTickCount() < last + 5) kxh::burn(1000);
              blocked = xTaskDelayUntil(&last, 5);
              note("blocked=" + std::to_string(blocked) + " at " + std::to_string(xTaskGetTickCount()) + " last " +
                   std::to_string(last));
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(50));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log,
            (std::vector<std::string>{"blocked=1 at 5 last 5", "blocked=1 at 10 last 10", "blocked=1 at 15 last 15",
                                      "blocked=0 last 20", "blocked=0 at 25 last 25"}));
}

// Id of the task that logged last. The ids start at 1, so the initial zero matches neither task
// and the first one to run is logged.
volatile unsigned g_last_runner;
TEST(Scheduling, EqualPriorityTasksTakeTurnsOneTickEach) {
  auto o = kxh::run(
      [] {
        // The id itself is carried in the pointer argument, so there is no object that must
        // outlive this loop.
        for (uintptr_t id : {1u, 2u})
          xTaskCreate(
              [](void *arg) {
                const unsigned me = static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg));
                for (;;) {
                  // Logs only when the processor has changed hands; otherwise each pass of the
                  // loop would add an entry.
                  if (g_last_runner != me) {
                    g_last_runner = me;
                    note(std::to_string(me) + "@" + std::to_string(xTaskGetTickCount()));
                  }
                  // Short bursts keep the check frequent, so a task notices its turn soon after
                  // the tick that gave it the processor.
                  kxh::burn(500);
                }
              },
              "busy", 200, reinterpret_cast<void *>(id), 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_us(5500));
  // 5500 us reach halfway into tick 5, which gives six turns, at ticks 0 to 5.
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"1@0", "2@1", "1@2", "2@3", "1@4", "2@5"}));
}

// A task that gives up the processor while still ready goes behind the
// other tasks of its priority, whatever makes it give way: a more urgent
// task woken by its give, a more urgent task woken from an interrupt it
// raises, or a yield. Three rounds each of two equal tasks, well inside one
// tick, so the tick's own turn of the ring plays no part.
SemaphoreHandle_t g_wake;
// Filled in by xTaskCreate before the scheduler starts, since the interrupt handler needs the
// handle to notify the task.
TaskHandle_t g_urgent;
enum class GiveWay { kGive, kInterrupt, kYield };
GiveWay g_give_way;

// Runs the same two equal tasks once for each way of giving way and compares the order in which
// they log.
TEST(Scheduling, ATaskThatGivesWayGoesBehindItsPeers) {
  struct Case {
    GiveWay how;
    std::vector<std::string> log;
  };
  // A logs, then wakes U, which preempts it at once. When U blocks again, B runs and not A,
  // because the preempted A went behind its peer. If A kept its place, the log would begin A, U,
  // A.
  const std::vector<std::string> with_urgent = {"A", "U", "B", "U", "A", "U", "B", "U", "A", "U", "B", "U"};
  const Case cases[] = {
      {GiveWay::kGive, with_urgent},
      {GiveWay::kInterrupt, with_urgent},
      {GiveWay::kYield, {"A", "B", "A", "B", "A", "B"}},
  };
  for (const Case &c : cases) {
    g_give_way = c.how;
    auto o = kxh::run(
        [] {
          g_wake = xSemaphoreCreateBinary();
          // Notifies the urgent task from interrupt context; woken becomes true when that task
          // outranks the interrupted one, and the yield then requests the switch on leaving the
          // handler.
          kxh::set_irq_handler(4, [] {
            BaseType_t woken = pdFALSE;
            vTaskNotifyGiveFromISR(g_urgent, &woken);
            portYIELD_FROM_ISR(woken);
          });
          // The handler calls a kernel function, so its priority must be one the kernel's mask
          // holds off. 0xC0 is numerically above the mask value 0xA0, and so less urgent.
          kxh::irq_enable(4, 0xC0);
          // The yield case runs without the urgent task, so that only taskYIELD can move A and B
          // around.
          if (g_give_way != GiveWay::kYield)
            xTaskCreate(
                [](void *) {
                  for (;;) {
                    // At priority 2 this task runs first and blocks here before A or B starts, so
                    // the first give already finds it waiting.
                    if (g_give_way == GiveWay::kGive)
                      xSemaphoreTake(g_wake, portMAX_DELAY);
                    else
                      ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
                    note("U");
                  }
                },
                "urgent", 200, nullptr, 2, &g_urgent);
          for (const char *name : {"A", "B"})
            xTaskCreate(
                [](void *arg) {
                  for (int i = 0; i < 3; ++i) {
                    note(static_cast<const char *>(arg));
                    switch (g_give_way) {
                      case GiveWay::kGive: xSemaphoreGive(g_wake); break;
                      case GiveWay::kInterrupt: kxh::irq_pend(4); break;
                      case GiveWay::kYield: taskYIELD(); break;
                    }
                  }
                  block_forever();
                },
                name, 200, const_cast<char *>(name), 1, nullptr);
          vTaskStartScheduler();
        },
        sim::from_us(500));
    // The limit of 500 us is half a tick, so the run ends before any tick could rotate the two
    // tasks.
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.log, c.log) << "case " << static_cast<int>(c.how);
  }
}

// The highest usable priority is 15, so a request for 20 is lowered to it. The second task is then
// an equal and gets the processor when the first one blocks.
TEST(Scheduling, PriorityOfSixteenOrMoreRunsAtFifteen) {
  auto o = kxh::run(
      [] {
        xTaskCreate(
            [](void *) {
              note_value("priority", uxTaskPriorityGet(nullptr));
              block_forever();
            },
            "t", 200, nullptr, 20, nullptr);
        xTaskCreate(
            [](void *) {
              note("fifteen ran after");
              block_forever();
            },
            "u", 200, nullptr, 15, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(3));
  ASSERT_EQ(o.error, "");
  // Both at 15: the one created first runs first.
  EXPECT_EQ(o.log, (std::vector<std::string>{"priority=15", "fifteen ran after"}));
}

// Handle of the task that damages its own stack, kept so that the hook can compare it with the one
// it receives.
TaskHandle_t g_victim;
TEST(Hooks, OverflowIntoTheGuardReachesTheHookWithTheNameCutToEleven) {
  auto o = kxh::run(
      [] {
        kxh::g_overflow_note = [](void *task, const char *name) {
          note(std::string("hook:") + name);
          note_value("same_handle", task == g_victim);
          // Exception number 14 is PendSV, so this shows that the guard is checked during the
          // context switch and not in the task itself.
          note_value("in_switch_handler", kx_core_get_ipsr() == 14);
        };
        xTaskCreate(
            [](void *) {
              // What a deep call chain does: writes into the lowest 16 bytes.
              kx::stack_low(xTaskGetCurrentTaskHandle())[3] = 0;
              // Still logged, because damage to the guard goes unnoticed until the next switch,
              // which the delay below brings about.
              note("overflowed");
              vTaskDelay(1);
              note("ran again");
            },
            "Overflowing_14", 200, nullptr, 1, &g_victim);
        vTaskStartScheduler();
      },
      sim::from_ms(5));
  ASSERT_EQ(o.error, "");
  // The 14 characters of Overflowing_14 are cut to the 11 of Overflowing. The entry "ran again" is
  // absent because the hook stops the system before the task can resume.
  EXPECT_EQ(o.log,
            (std::vector<std::string>{"overflowed", "hook:Overflowing", "same_handle=1", "in_switch_handler=1"}));
  EXPECT_EQ(o.stopped, "vApplicationStackOverflowHook");
}

// One bit changed in one word at the low end of the stack; a different
// byte lane for each guard word. The word above the guard is the task's own.
struct GuardCase {
  const char *name;
  // Index counted in 32-bit words from the lowest address of the stack; 0 to 3 are the 16 guard
  // bytes.
  unsigned word;
  // Mask applied by exclusive or. For example, 1u << 15 changes only the top bit of byte 1.
  uint32_t flip;
  bool caught;
};
// Found by googletest through argument lookup, so a failing case is reported by its name instead
// of as raw bytes.
void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.name; }

// Points at the current parameter, since the task lambda cannot capture it. It is set before the
// run starts.
const GuardCase *g_guard_case;

class GuardWord : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardWord, AChangeInAnyOfTheFourLowestWordsIsCaughtAtTheNextSwitch) {
  g_guard_case = &GetParam();
  auto o = kxh::run(
      [] {
        xTaskCreate(
            [](void *) {
              // Exclusive or with a non-zero mask changes the word whatever it held, so the test
              // need not know the guard pattern.
              kx::stack_low(xTaskGetCurrentTaskHandle())[g_guard_case->word] ^= g_guard_case->flip;
              vTaskDelay(1);
              note("ran again");
              block_forever();
            },
            "victim", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(5));
  ASSERT_EQ(o.error, "");
  // A caught change ends the run at the switch, before the task resumes. For word 4, even flipping
  // all 32 bits goes unnoticed and the task carries on.
  if (GetParam().caught) {
    EXPECT_EQ(o.log, (std::vector<std::string>{"overflow:victim"}));
    EXPECT_EQ(o.stopped, "vApplicationStackOverflowHook");
  } else {
    EXPECT_EQ(o.log, (std::vector<std::string>{"ran again"}));
    EXPECT_EQ(o.stopped, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GuardWord,
                         ::testing::Values(GuardCase{"Word0Byte0", 0, 1u << 0, true},
                                           GuardCase{"Word1Byte1", 1, 1u << 15, true},
                                           GuardCase{"Word2Byte2", 2, 1u << 16, true},
                                           GuardCase{"Word3Byte3", 3, 1u << 31, true},
                                           GuardCase{"Word4IsNotGuarded", 4, 0xFFFFFFFFu, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The only task blocks within tick 0, so the idle task first runs in that same tick and not after
// the delay ends.
TEST(Hooks, IdleHookRunsWhenNoTaskIsReady) {
  auto o = kxh::run(
      [] {
        kxh::g_idle_note = [] {
          // The idle hook is called again and again while nothing is ready, so only its first call
          // is recorded.
          static bool once;
          if (!once) note_value("idle_at_tick", xTaskGetTickCount());
          once = true;
        };
        xTaskCreate(
            [](void *) {
              note("task");
              vTaskDelay(3);
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(10));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"task", "idle_at_tick=0"}));
}

// The less urgent task stays ready throughout, yet it never logs. A returning task therefore halts
// everything rather than just ending itself.
TEST(Tasks, ATaskFunctionThatReturnsStopsTheSystemMasked) {
  auto o = kxh::run(
      [] {
        xTaskCreate([](void *) { note("returning"); }, "t", 200, nullptr, 2, nullptr);
        xTaskCreate(
            [](void *) {
              for (;;) {
                note("other ran");
                vTaskDelay(1);
              }
            },
            "u", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(10));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"returning"}));
  EXPECT_EQ(o.stopped, "task returned");
}

// Reads the mask at three points: clear on entry to main, raised to 0xA0 once a task has been
// created, and clear again inside the first task.
TEST(Scheduler, StartProgramsTheCoreAndHoldsTheMaskUntilThen) {
  auto o = kxh::run(
      [] {
        note_value("basepri_at_main", kx_core_get_basepri());
        xTaskCreate(
            [](void *) {
              note_value("basepri_in_task", kx_core_get_basepri());
              // System handler priorities: the top byte is SysTick and the next one PendSV. Both
              // are 0xE0, numerically above the 0xA0 mask, so raising the mask holds off the tick
              // and the switch alike.
              note_value("shpr3", hw::read32(0xE000ED20));
              // The counter reloads after this value plus one cycles: 119999 gives 120,000 cycles
              // for a tick.
              note_value("syst_rvr", hw::read32(0xE000E014));
              // Keeps the enable, interrupt and clock source bits and drops the count flag, which
              // changes as the timer runs.
              note_value("syst_csr", hw::read32(0xE000E010) & 7);
              // Full access to coprocessors 10 and 11, which form the floating-point unit.
              note_value("cpacr", hw::read32(0xE000ED88) & 0x00F00000);
              // The top two bits turn on automatic and lazy saving of the floating-point registers
              // on exception entry.
              note_value("fpccr", hw::read32(0xE000EF34) & 0xC0000000);
              note_value("tick", xTaskGetTickCount());
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        note_value("basepri_after_create", kx_core_get_basepri());
        vTaskStartScheduler();
      },
      sim::from_ms(2));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.value("basepri_at_main"), 0);
  EXPECT_EQ(o.value("basepri_after_create"), 0xA0);
  EXPECT_EQ(o.value("basepri_in_task"), 0);
  EXPECT_EQ(o.value("shpr3"), 0xE0E00000);
  EXPECT_EQ(o.value("syst_rvr"), 119999);
  EXPECT_EQ(o.value("syst_csr"), 7);
  EXPECT_EQ(o.value("cpacr"), 0x00F00000);
  EXPECT_EQ(o.value("fpccr"), 0xC0000000);
  EXPECT_EQ(o.value("tick"), 0);
}

// Fills the heap with tasks, then checks that requests which fail leave the free count as it was,
// and that the scheduler gives up when its own task does not fit.
TEST(Heap, StartsWith20232FreeBytesAndAFailedCreationLeaksNothing) {
  auto o = kxh::run(
      [] {
        note_value("free_at_start", xPortGetFreeHeapSize());
        // Tasks of 200 words until the heap is short.
        unsigned created = 0;
        size_t before = xPortGetFreeHeapSize();
        size_t cost = 0;
        for (;;) {
          // Read afresh on each pass, so that after the failing call it holds the free count from
          // just before that call, while cost keeps the price of the last success.
          before = xPortGetFreeHeapSize();
          if (xTaskCreate([](void *) { block_forever(); }, "t", 200, nullptr, 1, nullptr) != pdPASS) break;
          cost = before - xPortGetFreeHeapSize();
          ++created;
        }
        note_value("created", created);
        // Control block and stack come to a single block: 200 words are 800 bytes, 8 more are the
        // block header, and the sum is rounded up to a multiple of 8, so that 801 would become
        // 808.
        note_value("cost_is_rounded_block", cost == ((sizeof(kx_task) + 800 + 8 + 7) & ~size_t{7}));
        note_value("unchanged_after_failure", xPortGetFreeHeapSize() == before);
        note_value("failed_short_by_less_than_a_task", before < cost);
        // What is left still serves smaller requests, down to the last byte.
        QueueHandle_t big = xQueueCreate(1, static_cast<UBaseType_t>(before));
        // One item as large as all the free bytes cannot fit, since the queue's own bookkeeping
        // needs room as well.
        note_value("too_big_queue", big == nullptr);
        note_value("free_after_failed_queue", xPortGetFreeHeapSize() == before);
        // The scheduler cannot create its idle task any more: it returns.
        while (xQueueCreate(1, 1) != nullptr) {
        }
        vTaskStartScheduler();
        note("scheduler returned");
      },
      sim::from_ms(2));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.value("free_at_start"), 20232);
  EXPECT_GT(o.value("created"), 20);
  EXPECT_EQ(o.value("cost_is_rounded_block"), 1);
  EXPECT_EQ(o.value("unchanged_after_failure"), 1);
  EXPECT_EQ(o.value("failed_short_by_less_than_a_task"), 1);
  EXPECT_EQ(o.value("too_big_queue"), 1);
  EXPECT_EQ(o.value("free_after_failed_queue"), 1);
  EXPECT_TRUE(o.has("scheduler returned"));
  EXPECT_EQ(o.stopped, "main returned");
}

// Three blocks freed neither in address nor in size order; each request
// then gets the smallest free block that holds it, split or not.
TEST(Heap, EachRequestGetsTheSmallestFreeBlockThatHoldsIt) {
  auto o = kxh::run(
      [] {
        void *a = pvPortMalloc(120);  // 128-byte block, lowest address
        // The small blocks stay allocated between and after the three, so that freed neighbours
        // cannot merge with each other or with the rest of the heap.
        void *keep1 = pvPortMalloc(8);
        void *b = pvPortMalloc(200);  // 208
        void *keep2 = pvPortMalloc(8);
        void *c = pvPortMalloc(64);  // 72, highest
        void *keep3 = pvPortMalloc(8);
        const size_t before = xPortGetFreeHeapSize();
        // The blocks are freed as 208, 72, 128 bytes, so the answers below cannot come from the
        // order of freeing.
        vPortFree(b);
        vPortFree(c);
        vPortFree(a);
        note_value("freed", xPortGetFreeHeapSize() - before);
        // All three free blocks could hold 72 bytes; only the smallest is an exact fit.
        void *x = pvPortMalloc(64);   // 72: c exactly
        // 100 + 8 is rounded up to 112. Both a (128) and b (208) are large enough, and a is the
        // smaller; the 16 bytes over stay with the block.
        void *y = pvPortMalloc(100);  // 112: a, too small a rest to split off
        void *z = pvPortMalloc(180);  // 192: b, likewise
        note_value("64_in_c", x == c);
        note_value("100_in_a", y == a);
        note_value("180_in_b", z == b);
        // Equality shows that the 16 spare bytes in a and in b were handed out with their blocks;
        // splitting them off would leave 32 more bytes free than before.
        note_value("back_to_before", xPortGetFreeHeapSize() == before);
        (void)keep1, (void)keep2, (void)keep3;
      },
      sim::from_ms(1));
  // The freed total counts whole blocks with their headers: 128 + 208 + 72 = 408.
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log,
            (std::vector<std::string>{"freed=408", "64_in_c=1", "100_in_a=1", "180_in_b=1", "back_to_before=1"}));
}

}  // namespace
