// The tick counter across its 32-bit wrap: a kernel whose tick starts at
// kStart, 16 ticks below the wrap (configINITIAL_TICK_COUNT of this build),
// with the timer service. Delays, delay-until, time-outs and timers that
// span the wrap take exactly their ticks, and an endless wait outlives a
// whole turn of the counter.
#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/kernel.h"
#include "kx_internal.h"  // kx_tick_increment: the tick, for the whole turn
#include "scenario.h"

using kxh::note;
using kxh::note_value;

namespace {

constexpr TickType_t kStart = 0xFFFFFFF0u;
static_assert(configINITIAL_TICK_COUNT == kStart, "this file runs on the kernel built to start below the wrap");

void block_forever() {
  for (;;) vTaskDelay(portMAX_DELAY);
}

// A tick as a signed offset from the wrap, so that the logs read -3, 0, 5.
long long rel(TickType_t t) { return static_cast<int32_t>(t); }

TEST(Wrap, DelayAcrossTheWrapBlocksItsTicks) {
  auto o = kxh::run(
      [] {
        xTaskCreate(
            [](void *) {
              note_value("start", rel(xTaskGetTickCount()));
              vTaskDelay(10);
              const TickType_t t0 = xTaskGetTickCount();
              const uint64_t us0 = kxh::now_us();
              vTaskDelay(40);
              note_value("ticks", xTaskGetTickCount() - t0);
              note_value("woke_at", rel(xTaskGetTickCount()));
              note_value("ms", (kxh::now_us() - us0 + 500) / 1000);
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(80));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.value("start"), -16);
  EXPECT_EQ(o.value("ticks"), 40);
  EXPECT_EQ(o.value("woke_at"), 34);
  EXPECT_EQ(o.value("ms"), 40);
}

// Each run starts at kStart; `burn_ticks` of work after the first period
// puts the task behind before the second call.
struct DelayUntilCase {
  const char *name;
  unsigned burn_ticks;
  std::vector<std::string> log;
};
void PrintTo(const DelayUntilCase &c, std::ostream *os) { *os << c.name; }

const DelayUntilCase *g_until_case;

class WrapDelayUntil : public ::testing::TestWithParam<DelayUntilCase> {};

TEST_P(WrapDelayUntil, KeepsThePeriodAcrossTheWrap) {
  g_until_case = &GetParam();
  auto o = kxh::run(
      [] {
        xTaskCreate(
            [](void *) {
              TickType_t last = xTaskGetTickCount();
              for (int i = 0; i < 4; ++i) {
                const BaseType_t blocked = xTaskDelayUntil(&last, 7);
                note("blocked=" + std::to_string(blocked) + " at " + std::to_string(rel(xTaskGetTickCount())) +
                     " last " + std::to_string(rel(last)));
                if (i == 0) kxh::burn(kxh::kCpuHz / 1000 * g_until_case->burn_ticks);
              }
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(60));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(Table, WrapDelayUntil,
                         ::testing::Values(
                             // On time: the third wake is due past the wrap while the call is made before it.
                             DelayUntilCase{"WakeDuePastTheWrap",
                                            0,
                                            {"blocked=1 at -9 last -9", "blocked=1 at -2 last -2",
                                             "blocked=1 at 5 last 5", "blocked=1 at 12 last 12"}},
                             // Behind by more than a period: the call made past the wrap for a
                             // wake before it does not block, the next one blocks again.
                             DelayUntilCase{"BehindAcrossTheWrap",
                                            10,
                                            {"blocked=1 at -9 last -9", "blocked=0 at 1 last -2",
                                             "blocked=1 at 5 last 5", "blocked=1 at 12 last 12"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- time-outs ----------------------------------------------------------------

QueueHandle_t g_queue;
SemaphoreHandle_t g_sem, g_mutex;

// Each wait starts 8 ticks below the wrap and runs out 30 ticks later.
struct TimeoutCase {
  const char *name;
  BaseType_t (*wait)();  // the result of a wait of 30 ticks
};
void PrintTo(const TimeoutCase &c, std::ostream *os) { *os << c.name; }

const TimeoutCase *g_timeout_case;

class WrapTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(WrapTimeout, RunsOutThirtyTicksLater) {
  g_timeout_case = &GetParam();
  auto o = kxh::run(
      [] {
        g_queue = xQueueCreate(1, sizeof(uint32_t));
        g_sem = xSemaphoreCreateBinary();
        g_mutex = xSemaphoreCreateMutex();
        xTaskCreate(  // holds the mutex for the mutex case
            [](void *) {
              xSemaphoreTake(g_mutex, 0);
              block_forever();
            },
            "holder", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {
              vTaskDelay(8);
              const TickType_t t0 = xTaskGetTickCount();
              note_value("from", rel(t0));
              note_value("result", g_timeout_case->wait());
              note_value("ticks", xTaskGetTickCount() - t0);
              note_value("at", rel(xTaskGetTickCount()));
              block_forever();
            },
            "waiter", 200, nullptr, 2, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(60));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.value("from"), -8);
  EXPECT_EQ(o.value("result"), 0);
  EXPECT_EQ(o.value("ticks"), 30);
  EXPECT_EQ(o.value("at"), 22);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WrapTimeout,
    ::testing::Values(TimeoutCase{"QueueReceive",
                                  [] {
                                    uint32_t v;
                                    return xQueueReceive(g_queue, &v, 30);
                                  }},
                      TimeoutCase{"QueueSendToAFullQueue",
                                  [] {
                                    const uint32_t v = 1;
                                    xQueueSend(g_queue, &v, 0);
                                    return xQueueSend(g_queue, &v, 30);
                                  }},
                      TimeoutCase{"SemaphoreTake", [] { return xSemaphoreTake(g_sem, 30); }},
                      TimeoutCase{"MutexTake", [] { return xSemaphoreTake(g_mutex, 30); }},
                      TimeoutCase{"NotifyTake", [] { return static_cast<BaseType_t>(ulTaskNotifyTake(pdTRUE, 30)); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Wrap, ATimeOutWokenEarlyWithoutAnItemKeepsItsEndAcrossTheWrap) {
  auto o = kxh::run(
      [] {
        g_queue = xQueueCreate(1, sizeof(uint32_t));
        xTaskCreate(  // waits 30 ticks from 8 below the wrap
            [](void *) {
              vTaskDelay(8);
              const TickType_t t0 = xTaskGetTickCount();
              uint32_t v;
              note_value("result", xQueueReceive(g_queue, &v, 30));
              note_value("ticks", xTaskGetTickCount() - t0);
              block_forever();
            },
            "waiter", 200, nullptr, 1, nullptr);
        xTaskCreate(  // past the wrap: wakes the waiter with an item and takes it back first
            [](void *) {
              vTaskDelay(18);
              const uint32_t v = 7;
              xQueueSend(g_queue, &v, 0);
              uint32_t back = 0;
              note_value("took_back", xQueueReceive(g_queue, &back, 0));
              note_value("sent_at", rel(xTaskGetTickCount()));
              block_forever();
            },
            "thief", 200, nullptr, 3, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(60));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"took_back=1", "sent_at=2", "result=0", "ticks=30"}));
}

// ---- timers ---------------------------------------------------------------------

void record_callback(TimerHandle_t t) {
  note(std::string(pcTimerGetName(t)) + "@" + std::to_string(rel(xTaskGetTickCount())));
}

TimerHandle_t g_late_timer;

TEST(Wrap, TimersFireAtTheirTicksAcrossTheWrap) {
  auto o = kxh::run(
      [] {
        xTimerStart(xTimerCreate("auto", 10, pdTRUE, nullptr, record_callback), 0);
        xTimerStart(xTimerCreate("once", 25, pdFALSE, nullptr, record_callback), 0);
        g_late_timer = xTimerCreate("late", 5, pdFALSE, nullptr, record_callback);
        xTaskCreate(
            [](void *) {
              vTaskDelay(14);  // two ticks below the wrap
              xTimerStart(g_late_timer, 0);
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_us(40'500));
  ASSERT_EQ(o.error, "");
  auto log = o.log;
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"auto@-6", "auto@14", "auto@24", "auto@4", "late@3", "once@9"}));
}

// ---- a whole turn -------------------------------------------------------------

// 2^32 ticks take too long on the board's SysTick; the driver task runs the
// tick function itself, under the mask as the tick handler does, until the
// counter has gone once round less two ticks; the board's ticks do the rest.
// The endless take and receive are woken once, a tick after they blocked, by
// a give and a send that a more urgent thief takes back first: they wait
// again after the turn, and that wait is still endless, not what is left of
// a finite one.
TEST(Wrap, AnEndlessWaitOutlivesAWholeTurnOfTheCounterAndAWaitOneTickShorterEnds) {
  auto o = kxh::run(
      [] {
        g_sem = xSemaphoreCreateBinary();
        g_queue = xQueueCreate(1, sizeof(uint32_t));
        xTaskCreate(
            [](void *) {
              note_value("notify_take_returned", ulTaskNotifyTake(pdTRUE, portMAX_DELAY));
              block_forever();
            },
            "notified", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {
              note_value("take_returned", xSemaphoreTake(g_sem, portMAX_DELAY));
              block_forever();
            },
            "taker", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {
              uint32_t v;
              note_value("receive_returned", xQueueReceive(g_queue, &v, portMAX_DELAY));
              block_forever();
            },
            "receiver", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {
              vTaskDelay(1);  // runs before the driver starts the turn
              (void)xSemaphoreGive(g_sem);
              note_value("took_back_give", xSemaphoreTake(g_sem, 0));
              const uint32_t v = 7;
              (void)xQueueSend(g_queue, &v, 0);
              uint32_t back = 0;
              note_value("took_back_item", xQueueReceive(g_queue, &back, 0));
              block_forever();
            },
            "thief", 200, nullptr, 3, nullptr);
        xTaskCreate(
            [](void *) {
              vTaskDelay(portMAX_DELAY);
              note("delay_returned");
              block_forever();
            },
            "sleeper", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {
              const TickType_t t0 = xTaskGetTickCount();
              vTaskDelay(portMAX_DELAY - 1);
              note_value("longest_finite_delay", xTaskGetTickCount() - t0);
              block_forever();
            },
            "finite", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {
              vTaskDelay(1);  // the others block at the start tick
              taskENTER_CRITICAL();
              for (uint32_t n = portMAX_DELAY - 2; n != 0; --n) (void)kx_tick_increment();
              taskEXIT_CRITICAL();
              note_value("turned_to", rel(xTaskGetTickCount()));
              vTaskDelay(5);  // the endless waits pass the tick a finite one would end at
              note_value("done_at", rel(xTaskGetTickCount()));
              block_forever();
            },
            "driver", 200, nullptr, 2, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(20));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"took_back_give=1", "took_back_item=1", "turned_to=-18",
                                             "longest_finite_delay=4294967294", "done_at=-13"}));
}

}  // namespace
