// Task notifications given from an interrupt.
#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "scenario.h"

using kxh::note;
using kxh::note_value;

namespace {

// Filled in through the handle argument of xTaskCreate and read by notify_isr, so the interrupt
// must not be raised before the task exists.
TaskHandle_t target;
unsigned gives_per_interrupt = 1;

// One flag collects the result of the whole loop: it starts as pdFALSE and a give that wakes a
// more urgent task sets it. Three gives therefore log a single woken line and ask for a single
// switch.
void notify_isr() {
  BaseType_t woken = pdFALSE;
  for (unsigned i = 0; i < gives_per_interrupt; ++i) vTaskNotifyGiveFromISR(target, &woken);
  note_value("woken", woken);
  portYIELD_FROM_ISR(woken);
}

// A task function must not return, so a finished task parks here; the loop covers a delay that
// runs out.
void block_forever() {
  for (;;) vTaskDelay(portMAX_DELAY);
}

TEST(Notification, CountsAccumulateAndTakeWithClearReturnsAllAndResets) {
  auto o = kxh::run(
      [] {
        gives_per_interrupt = 3;
        kxh::set_irq_handler(5, notify_isr);
        kxh::irq_enable(5, 0xA0);
        xTaskCreate(
            [](void *) {
              // The interrupt is taken before irq_pend returns, so the count is already 3 at the
              // next line and the take does not block.
              kxh::irq_pend(5);  // three gives while nobody waits
              note_value("first", ulTaskNotifyTake(pdTRUE, portMAX_DELAY));
              // The first take cleared the count, so this one waits its 5 ticks in vain and
              // returns 0.
              note_value("again", ulTaskNotifyTake(pdTRUE, 5));
              block_forever();
            },
            "t", 200, &target, 1, &target);
        vTaskStartScheduler();
      },
      sim::from_ms(20));
  // An empty error means that the child process ended normally; checking it first keeps a crash
  // from showing up as a puzzling log difference.
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"woken=0", "first=3", "again=0"}));
}

TEST(Notification, TakeWithoutClearTakesOneAtATime) {
  auto o = kxh::run(
      [] {
        gives_per_interrupt = 2;
        kxh::set_irq_handler(5, notify_isr);
        kxh::irq_enable(5, 0xC0);
        xTaskCreate(
            [](void *) {
              kxh::irq_pend(5);
              // Without clearing, a take returns the count before it lowers it by one: two gives
              // read as 2, 1 and then 0. The zero wait makes the last take return at once.
              note_value("a", ulTaskNotifyTake(pdFALSE, 0));
              note_value("b", ulTaskNotifyTake(pdFALSE, 0));
              note_value("c", ulTaskNotifyTake(pdFALSE, 0));
              block_forever();
            },
            "t", 200, nullptr, 1, &target);
        vTaskStartScheduler();
      },
      sim::from_ms(5));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"woken=0", "a=2", "b=1", "c=0"}));
}

// A waiter at priority 2 taking its notification (clearing it or not), and a
// task at priority 1 that raises the interrupt giving `gives` notifications.
BaseType_t g_clear_on_take;
// Task functions here are captureless lambdas, so the settings reach them through globals, written
// before the scheduler starts.
void waiter_and_interrupted_task(unsigned gives, BaseType_t clear_on_take) {
  gives_per_interrupt = gives;
  g_clear_on_take = clear_on_take;
  kxh::set_irq_handler(5, notify_isr);
  kxh::irq_enable(5, 0xC0);
  xTaskCreate(
      [](void *) {  // waiter, priority 2
        // At priority 2 this task runs first and is blocked in the take by the time the other task
        // raises the interrupt.
        for (;;) note_value("waiter", ulTaskNotifyTake(g_clear_on_take, portMAX_DELAY));
      },
      "waiter", 200, nullptr, 2, &target);
  xTaskCreate(
      [](void *) {  // interrupted task, priority 1
        // The switch to the waiter happens inside this call, so "low goes on" is logged after the
        // waiter has taken what it can and blocked again.
        kxh::irq_pend(5);
        note("low goes on");
        block_forever();
      },
      "low", 200, nullptr, 1, nullptr);
  vTaskStartScheduler();
}

TEST(Notification, InterruptWakesTheWaitingTaskAndSetsTheFlagOnlyWhenItOutranks) {
  auto o = kxh::run([] { waiter_and_interrupted_task(1, pdTRUE); }, sim::from_ms(5));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"woken=1", "waiter=1", "low goes on"}));
}

// Gives that arrive after the one that woke the task, before it runs, are
// taken with it: the take returns the count as it stands when the task runs.
TEST(Notification, GivesBeforeTheWokenTaskRunsAreTakenWithTheOneThatWokeIt) {
  struct Case {
    BaseType_t clear;
    std::vector<std::string> log;
  };
  // With clearing, one take returns 3 and the next blocks. Without it the loop takes 3, 2 and 1
  // without blocking, and the low task has to wait until the count is 0.
  const Case cases[] = {
      {pdTRUE, {"woken=1", "waiter=3", "low goes on"}},
      {pdFALSE, {"woken=1", "waiter=3", "waiter=2", "waiter=1", "low goes on"}},
  };
  for (const Case &c : cases) {
    // Static, so that the captureless lambda can read it. It is set before kxh::run forks, and the
    // child inherits the value.
    static BaseType_t clear;
    clear = c.clear;
    auto o = kxh::run([] { waiter_and_interrupted_task(3, clear); }, sim::from_ms(5));
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.log, c.log) << "clear=" << c.clear;
  }
}

TEST(Notification, WaitRunsOutAfterItsTicksAndALateGiveOnlyCounts) {
  auto o = kxh::run(
      [] {
        kxh::set_irq_handler(5, notify_isr);
        kxh::irq_enable(5, 0xC0);
        xTaskCreate(
            [](void *) {
              const TickType_t t0 = xTaskGetTickCount();
              note_value("timed_out", ulTaskNotifyTake(pdTRUE, 7));
              note_value("ticks", xTaskGetTickCount() - t0);
              kxh::irq_pend(5);  // nobody waits: counted
              // The give after the timeout was not lost: it raised the count to 1, which a take
              // with no wait can still collect.
              note_value("later", ulTaskNotifyTake(pdTRUE, 0));
              block_forever();
            },
            "t", 200, nullptr, 1, &target);
        vTaskStartScheduler();
      },
      sim::from_ms(20));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"timed_out=0", "ticks=7", "woken=0", "later=1"}));
}

}  // namespace
