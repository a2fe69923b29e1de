// Software timers and their service task (a kernel built with the timer
// service, as for the software-timer images).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kernel/kernel.h"
#include "kx_internal.h"  // the service's command queue
#include "scenario.h"

using kxh::note;
using kxh::note_value;

namespace {

// The loop blocks again should the delay ever return, so a task body that ends in this call never
// returns, which FreeRTOS does not allow a task function to do.
void block_forever() {
  for (;;) vTaskDelay(portMAX_DELAY);
}

// The tick is read when the callback runs, not taken from the timer's due time, so a late callback
// changes the logged string and fails the comparison.
void record_callback(TimerHandle_t t) {
  note(std::string(pcTimerGetName(t)) + "@" + std::to_string(xTaskGetTickCount()));
}

TEST(Timer, OneShotFiresOnceOnePeriodAfterItsStart) {
  auto o = kxh::run(
      [] {
        TimerHandle_t t = xTimerCreate("once", 30, pdFALSE, nullptr, record_callback);
        // Before the scheduler starts nothing can empty the command queue, so the start is only
        // queued here, with no wait; the logged 1 means it was accepted, not that the timer runs
        // yet.
        note_value("started", xTimerStart(t, 0));
        vTaskStartScheduler();
      },
      sim::from_ms(200));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"started=1", "once@30"}));
}

TEST(Timer, AutoReloadFiresEveryPeriod) {
  // The run ends half a tick after tick 100, which leaves the fourth callback time to log and
  // stops well before the fifth at 125.
  auto o = kxh::run(
      [] {
        TimerHandle_t t = xTimerCreate("auto", 25, pdTRUE, nullptr, record_callback);
        xTimerStart(t, 0);
        vTaskStartScheduler();
      },
      sim::from_us(100'500));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"auto@25", "auto@50", "auto@75", "auto@100"}));
}

TEST(Timer, SeveralAutoReloadTimersEachKeepTheirOwnPeriod) {
  auto o = kxh::run(
      [] {
        xTimerStart(xTimerCreate("a", 10, pdTRUE, nullptr, record_callback), 0);
        xTimerStart(xTimerCreate("b", 15, pdTRUE, nullptr, record_callback), 0);
        xTimerStart(xTimerCreate("c", 20, pdTRUE, nullptr, record_callback), 0);
        vTaskStartScheduler();
      },
      sim::from_us(40'500));
  ASSERT_EQ(o.error, "");
  // Where several are due at one tick they may run in either order; each
  // entry carries its tick, so the sorted logs say when every one fired.
  auto log = o.log;
  // The sort compares text, not numbers; it still gives time order within each name because every
  // expected tick has two digits.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"a@10", "a@20", "a@30", "a@40", "b@15", "b@30", "c@20", "c@40"}))
      << "every timer fires at each multiple of its period";
}

// Lambdas passed as task functions cannot capture, so the handle reaches the task through this
// global. Each test that uses it assigns it in its setup, before the scheduler starts.
TimerHandle_t g_timer;
TEST(Timer, ExpiryIsOnePeriodAfterTheTickGivenWithTheStart) {
  auto o = kxh::run(
      [] {
        g_timer = xTimerCreate("given", 10, pdFALSE, nullptr, record_callback);
        xTaskCreate(
            [](void *) {
              vTaskDelay(20);
              // Asked at tick 20 on behalf of tick 14: due at 24.
              note_value("sent", xTimerGenericCommand(g_timer, tmrCOMMAND_START, 14, nullptr, 0));
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(60));
  ASSERT_EQ(o.error, "");
  // The expiry is 14 + 10 = 24; counted from the tick of the call it would be 20 + 10 = 30.
  EXPECT_EQ(o.log, (std::vector<std::string>{"sent=1", "given@24"}));
}

TEST(Timer, CallbacksRunInTheTimerServiceTaskAtPriorityThree) {
  auto o = kxh::run(
      [] {
        TimerHandle_t t = xTimerCreate("where", 5, pdFALSE, nullptr, [](TimerHandle_t) {
          // A null handle means the calling task, so these entries describe whichever task really
          // runs the callback.
          note(std::string("task:") + pcTaskGetName(nullptr));
          note_value("priority", uxTaskPriorityGet(nullptr));
          note_value("is_daemon", xTaskGetCurrentTaskHandle() == xTimerGetTimerDaemonTaskHandle());
        });
        xTimerStart(t, 0);
        vTaskStartScheduler();
      },
      sim::from_ms(20));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"task:Tmr Svc", "priority=3", "is_daemon=1"}));
}

TEST(Timer, OnlyIdleAndTheServiceTaskExist) {
  auto o = kxh::run(
      [] {
        // Counting inside the callback means the scheduler is already running; the setup creates
        // no task of its own, so the count covers just the kernel's two.
        TimerHandle_t t = xTimerCreate("x", 5, pdFALSE, nullptr,
                                       [](TimerHandle_t) { note_value("tasks", uxTaskGetNumberOfTasks()); });
        xTimerStart(t, 0);
        vTaskStartScheduler();
      },
      sim::from_ms(20));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.value("tasks"), 2);
}

TEST(Timer, AFullCommandQueueRefusesTheStart) {
  auto o = kxh::run(
      [] {
        TimerHandle_t t = xTimerCreate("q", 5, pdFALSE, nullptr, record_callback);
        unsigned accepted = 0;
        // The service task cannot run yet, so each accepted start keeps its place in the queue.
        // Twenty fit and the next is refused at once, which pins the queue's length at 20.
        for (int i = 0; i < 20; ++i) accepted += xTimerStart(t, 0) == pdPASS;
        note_value("accepted", accepted);
        note_value("twenty_first", xTimerStart(t, 0));
        vTaskStartScheduler();
      },
      sim::from_ms(20));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.value("accepted"), 20);
  EXPECT_EQ(o.value("twenty_first"), 0);
  // Restarting a running timer moves its expiry: it fires once.
  EXPECT_TRUE(o.has("q@5"));
}

TEST(Timer, StopAndChangePeriod) {
  auto o = kxh::run(
      [] {
        g_timer = xTimerCreate("p", 10, pdTRUE, nullptr, record_callback);
        xTimerStart(g_timer, 0);
        xTaskCreate(
            [](void *) {
              vTaskDelay(25);
              xTimerChangePeriod(g_timer, 4, 0);  // from tick 25: 29, 33, ...
              vTaskDelay(10);
              xTimerStop(g_timer, 0);
              // The stop is only a queued command, but the service task has priority 3 and this
              // task 1, so it handles the command before this line reads the state.
              note_value("active", xTimerIsTimerActive(g_timer));
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(80));
  ASSERT_EQ(o.error, "");
  // The change at tick 25 drops the expiry due at 30. The new period gives 25 + 4 = 29 and then
  // 33, and the stop at tick 35 comes before 37.
  EXPECT_EQ(o.log, (std::vector<std::string>{"p@10", "p@20", "p@29", "p@33", "active=0"}));
}

// Runs until the tick count reaches `tick`, taking the processor meanwhile.
void spin_until(TickType_t tick) {
  while (xTaskGetTickCount() < tick) kxh::burn(1000);
}

// A timer of period 10 started at tick 5 by a task more urgent than the
// service task, which keeps the processor until tick 30: the start is
// applied 25 ticks late. The expiries it missed (15, 25) run at once, and
// the next comes at 35, a period after the last one due, not after 30.
TEST(Timer, AStartAppliedPeriodsLateFiresWhatWasDueAndKeepsItsPhase) {
  auto o = kxh::run(
      [] {
        g_timer = xTimerCreate("late", 10, pdTRUE, nullptr, record_callback);
        xTaskCreate(
            [](void *) {
              vTaskDelay(5);
              xTimerStart(g_timer, 0);
              spin_until(30);
              block_forever();
            },
            "t", 200, nullptr, 4, nullptr);
        vTaskStartScheduler();
      },
      sim::from_us(55'500));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"late@30", "late@30", "late@35", "late@45", "late@55"}));
}

// A timer of period 10 whose first callback runs until tick 35: the
// expiries due meanwhile (20, 30) run when it returns, and the next comes
// at 40, in the timer's phase.
TEST(Timer, ACallbackThatRunsPastItsPeriodsIsFollowedByWhatWasDueInPhase) {
  auto o = kxh::run(
      [] {
        TimerHandle_t t = xTimerCreate("long", 10, pdTRUE, nullptr, [](TimerHandle_t t) {
          record_callback(t);
          static bool once = false;
          if (!once) spin_until(35);
          once = true;
        });
        xTimerStart(t, 0);
        vTaskStartScheduler();
      },
      sim::from_us(50'500));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"long@10", "long@35", "long@35", "long@40", "long@50"}));
}

}  // namespace

namespace {
TEST(Timer, CommandQueueIsRegisteredAsTmrQ) {
  auto o = kxh::run(
      [] {
        xTimerCreate("x", 5, pdFALSE, nullptr, record_callback);
        const char *name = pcQueueGetName(kx::timer_command_queue());
        // An unregistered queue has a null name, and building a std::string from null is
        // undefined; the substitute text makes the test fail with a readable log instead.
        note(name != nullptr ? name : "(none)");
      },
      sim::from_ms(1));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"TmrQ"}));
}
}  // namespace
