// Queues, binary semaphores and mutexes through the host port.
#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "scenario.h"

using kxh::note;
using kxh::note_value;

namespace {

// The tasks are captureless lambdas, so they share their handles through globals. Each scenario
// creates its own objects in its own process.
QueueHandle_t q;
SemaphoreHandle_t sem;

void block_forever() {
  for (;;) vTaskDelay(portMAX_DELAY);
}

TEST(Queue, ItemsLeaveInOrderAndSendToFrontJumpsTheLine) {
  auto o = kxh::run(
      [] {
        q = xQueueCreate(4, sizeof(uint32_t));
        xTaskCreate(
            [](void *) {
              // Together with the item sent to the front these fill the four slots, leaving 9, 1,
              // 2, 3 from head to tail.
              for (uint32_t v : {1u, 2u, 3u}) xQueueSend(q, &v, 0);
              const uint32_t front = 9;
              xQueueSendToFront(q, &front, 0);
              const uint32_t extra = 5;
              // The queue is full and the wait is zero, so the send returns 0 at once and 5 does
              // not appear among the received items.
              note_value("fifth", xQueueSend(q, &extra, 0));
              uint32_t out;
              while (xQueueReceive(q, &out, 0) == pdPASS) note_value("got", out);
              note_value("empty", xQueueReceive(q, &out, 0));
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(5));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"fifth=0", "got=9", "got=1", "got=2", "got=3", "empty=0"}));
}

TEST(Queue, ReceiveOnEmptyQueueTimesOutAfterItsWait) {
  auto o = kxh::run(
      [] {
        q = xQueueCreate(1, sizeof(uint32_t));
        xTaskCreate(
            [](void *) {
              // Waking from a delay puts the task just after a tick, so the wait of 50 ticks that
              // follows also spans close to 50 ms of simulated time. Starting in mid-tick would
              // make the first tick short.
              vTaskDelay(1);
              const TickType_t t0 = xTaskGetTickCount();
              const uint64_t us0 = kxh::now_us();
              uint32_t out;
              note_value("result", xQueueReceive(q, &out, 50));
              note_value("ticks", xTaskGetTickCount() - t0);
              // Adding 500 before the division rounds to the nearest millisecond: 49990 us gives
              // 50490 / 1000 = 50, where plain division would give 49.
              note_value("ms", (kxh::now_us() - us0 + 500) / 1000);
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(100));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.value("result"), 0);
  EXPECT_EQ(o.value("ticks"), 50);
  EXPECT_EQ(o.value("ms"), 50);
}

TEST(Queue, SenderBlockedOnFullQueueGoesOnWhenRoomAppears) {
  auto o = kxh::run(
      [] {
        q = xQueueCreate(1, sizeof(uint32_t));
        xTaskCreate(  // sender, more urgent: fills the queue, then blocks
            [](void *) {
              const uint32_t a = 1, b = 2;
              xQueueSend(q, &a, 0);
              const TickType_t t0 = xTaskGetTickCount();
              // Blocks from tick 0 until the receiver makes room at tick 10, well inside the 100
              // allowed. It then returns 1 and the log shows a wait of 10.
              note_value("second", xQueueSend(q, &b, 100));
              note_value("waited", xTaskGetTickCount() - t0);
              // The item b has just taken the only slot, so this send finds the queue full again
              // and gives up after 3 ticks.
              note_value("full_again", xQueueSend(q, &b, 3));
              block_forever();
            },
            "tx", 200, nullptr, 2, nullptr);
        xTaskCreate(  // receiver: takes one item after 10 ticks
            [](void *) {
              vTaskDelay(10);
              uint32_t out;
              // Making room wakes the more urgent sender, which logs its two lines before this
              // call returns. The value 1 was copied out before the sender refilled the slot, so
              // "received=1" follows them.
              xQueueReceive(q, &out, 0);
              note_value("received", out);
              block_forever();
            },
            "rx", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(50));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"second=1", "waited=10", "received=1", "full_again=0"}));
}

TEST(Queue, MostUrgentWaitingReceiverGetsTheFirstItem) {
  auto o = kxh::run(
      [] {
        q = xQueueCreate(2, sizeof(uint32_t));
        // Static storage keeps the ids valid for as long as the tasks hold pointers to them. The
        // loop below binds by reference, so each task gets the address of its own array element
        // and not that of a loop copy.
        static const uint32_t ids[3] = {1, 2, 3};
        for (const uint32_t &id : ids)
          xTaskCreate(
              [](void *arg) {
                uint32_t out;
                xQueueReceive(q, &out, portMAX_DELAY);
                note("task" + std::to_string(*static_cast<const uint32_t *>(arg)) + " got " + std::to_string(out));
                block_forever();
              },
              "rx", 200, const_cast<uint32_t *>(&id), id == 2 ? 3 : 1, nullptr);  // task 2 is the most urgent
        xTaskCreate(
            [](void *) {
              // The delay lets the two receivers of priority 1 reach their wait as well; without
              // it the sender at priority 2 would run ahead of them.
              vTaskDelay(2);
              // Sending 10 lets task 2 preempt and empty the queue. The other receivers are less
              // urgent than the sender, so 20 and 30 are both sent before either runs; they fit
              // the two slots, and the zero wait loses nothing.
              for (uint32_t v : {10u, 20u, 30u}) xQueueSend(q, &v, 0);
              block_forever();
            },
            "tx", 200, nullptr, 2, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(20));
  ASSERT_EQ(o.error, "");
  // Task 2 preempts the sender at once; tasks 1 and 3 (equal priority) in
  // the order they started waiting.
  EXPECT_EQ(o.log, (std::vector<std::string>{"task2 got 10", "task1 got 20", "task3 got 30"}));
}

// The interrupt gives the semaphore; the woken flag tells the handler
// whether to switch.
BaseType_t g_woken_flags[4];
unsigned g_isr_calls;
// The give returns 0 when the semaphore is already full, and the flag is then left clear. Both
// results are logged ahead of the switch request, so they precede whatever the woken task writes.
void give_isr() {
  BaseType_t woken = pdFALSE;
  const BaseType_t r = xSemaphoreGiveFromISR(sem, &woken);
  g_woken_flags[g_isr_calls++ % 4] = woken;
  note_value("isr_give", r);
  note_value("isr_woken", woken);
  portYIELD_FROM_ISR(woken);
}

TEST(BinarySemaphore, GiveFromInterruptWakesMoreUrgentTaskWithTheFlagSet) {
  auto o = kxh::run(
      [] {
        sem = xSemaphoreCreateBinary();
        kxh::set_irq_handler(3, give_isr);
        // On this core a larger number means less urgent. 0xC0 lies on the permitted side of the
        // kernel's ceiling, so the handler may call the FromISR functions; compare 0x40 in the
        // ceiling test below.
        kxh::irq_enable(3, 0xC0);
        xTaskCreate(
            [](void *) {
              for (;;) {
                note_value("took", xSemaphoreTake(sem, portMAX_DELAY));
              }
            },
            "waiter", 200, nullptr, 2, nullptr);
        xTaskCreate(
            [](void *) {
              vTaskDelay(1);
              note("pend");
              // The waiter outranks this task, so the switch takes place before irq_pend returns:
              // "took=1" comes ahead of "after pend".
              kxh::irq_pend(3);
              note("after pend");
              kxh::irq_pend(3);  // the waiter waits again by now
              block_forever();
            },
            "busy", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(10));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"pend", "isr_give=1", "isr_woken=1", "took=1", "after pend", "isr_give=1",
                                             "isr_woken=1", "took=1"}));
}

TEST(BinarySemaphore, GiveFromInterruptToLessUrgentTaskLeavesTheFlagClear) {
  auto o = kxh::run(
      [] {
        sem = xSemaphoreCreateBinary();
        kxh::set_irq_handler(3, give_isr);
        kxh::irq_enable(3, 0xC0);
        xTaskCreate(
            [](void *) {
              note_value("took", xSemaphoreTake(sem, portMAX_DELAY));
              block_forever();
            },
            "waiter", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {
              vTaskDelay(1);
              // The waiter becomes ready but does not outrank the running task, so woken stays 0
              // and the next line runs without a switch.
              kxh::irq_pend(3);
              note("still running");
              kxh::irq_pend(3);  // the semaphore is full now: this give fails
              // Sleeping lets the waiter run at last. It takes the first give, the only one that
              // succeeded, so "took=1" appears once.
              vTaskDelay(1);
              block_forever();
            },
            "busy", 200, nullptr, 2, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(10));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"isr_give=1", "isr_woken=0", "still running", "isr_give=0", "isr_woken=0",
                                             "took=1"}));
}

TEST(BinarySemaphore, FromInterruptCallAboveTheCeilingIsReported) {
  auto o = kxh::run(
      [] {
        sem = xSemaphoreCreateBinary();
        kxh::set_irq_handler(3, give_isr);
        kxh::irq_enable(3, 0x40);  // more urgent than the kernel's ceiling
        xTaskCreate(
            [](void *) {
              kxh::irq_pend(3);
              block_forever();
            },
            "t", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(5));
  // This checks only that the child process ended normally. A machine stopped by the kernel is
  // passed back in the outcome's stopped field, not in error.
  ASSERT_EQ(o.error, "");
  bool reported = false;
  // Searches every diagnostic for the function's name, so the test does not depend on the rest of
  // the wording or on how many reports there are.
  for (const auto &d : o.diagnostics) reported |= d.find("xQueueGiveFromISR") != std::string::npos;
  EXPECT_TRUE(reported);
}

// A give completes the waiting take only for a waiter that runs next; any
// other waiter is woken to try again, and whoever takes first gets the give.
TEST(BinarySemaphore, GiveToAWaiterThatDoesNotRunNextIsTakenByWhoeverComesFirst) {
  auto o = kxh::run(
      [] {
        sem = xSemaphoreCreateBinary();
        xTaskCreate(
            [](void *) {  // waiter, priority 1
              note("waiter waits");
              note_value("waiter_took", xSemaphoreTake(sem, portMAX_DELAY));
              note_value("left_over", uxSemaphoreGetCount(sem));
              block_forever();
            },
            "waiter", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {  // giver, priority 2
              // Gives the waiter, which is less urgent, the time to log its line and block on the
              // empty semaphore.
              vTaskDelay(1);
              xSemaphoreGive(sem);
              // The give made the waiter ready, but this task still runs and the count is 1, so a
              // take with no wait succeeds and leaves nothing for the waiter.
              note_value("giver_took_back", xSemaphoreTake(sem, 0));
              vTaskDelay(2);  // the woken waiter runs, finds nothing and waits again
              note("giving again");
              // This time the giver blocks without taking, so the waiter gets the count. Its
              // failed retry stayed inside the same xSemaphoreTake call, which is why
              // "waiter_took" is logged once, with 1.
              xSemaphoreGive(sem);
              block_forever();
            },
            "giver", 200, nullptr, 2, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(10));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"waiter waits", "giver_took_back=1", "giving again", "waiter_took=1",
                                             "left_over=0"}));
}

// Without a woken flag the handler will not ask for a switch: the more
// urgent waiter only runs at the next tick, so the give is counted and the
// interrupted task may take it first.
TEST(BinarySemaphore, GiveFromInterruptWithoutAWokenFlagIsCountedForWhoeverTakesFirst) {
  auto o = kxh::run(
      [] {
        sem = xSemaphoreCreateBinary();
        // With a null flag the handler learns nothing about the woken task, and it asks for no
        // switch itself.
        kxh::set_irq_handler(3, [] { xSemaphoreGiveFromISR(sem, nullptr); });
        kxh::irq_enable(3, 0xC0);
        xTaskCreate(
            [](void *) {
              note_value("waiter_took", xSemaphoreTake(sem, portMAX_DELAY));
              block_forever();
            },
            "waiter", 200, nullptr, 2, nullptr);
        xTaskCreate(
            [](void *) {
              kxh::irq_pend(3);
              // The interrupted task is still running although a more urgent waiter is ready, so
              // it finds the count at 1 and takes it.
              note_value("interrupted_took", xSemaphoreTake(sem, 0));
              // Three ticks give the waiter ample time to run, find the semaphore empty and block
              // again. The proof is the absence of a "waiter_took" line from the expected log.
              vTaskDelay(3);
              note("waiter still waits");
              block_forever();
            },
            "busy", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(10));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"interrupted_took=1", "waiter still waits"}));
}

// A receiver that runs next gets each item straight away and the queue stays
// empty; the items arrive whole and in order.
TEST(Queue, ItemsHandedToAWaiterThatRunsNextArriveInOrderAndLeaveTheQueueEmpty) {
  auto o = kxh::run(
      [] {
        // Two slots of 8 bytes; the item size must match the uint32_t[2] that both tasks use.
        q = xQueueCreate(2, 8);
        xTaskCreate(
            [](void *) {
              for (;;) {
                // Cleared on each pass, so an item that arrived only in part would show zeros
                // instead of words left from the one before.
                uint32_t item[2] = {};
                xQueueReceive(q, item, portMAX_DELAY);
                note(std::to_string(item[0]) + "/" + std::to_string(item[1]) +
                     " waiting=" + std::to_string(uxQueueMessagesWaiting(q)));
              }
            },
            "rx", 200, nullptr, 2, nullptr);
        xTaskCreate(
            [](void *) {
              // The receiver outranks this task and runs during each send, logging "1/10
              // waiting=0" before 2 is sent. The queue copies the bytes, so the local array may go
              // out of scope after each pass.
              for (uint32_t v : {1u, 2u, 3u}) {
                const uint32_t item[2] = {v, 10 * v};
                xQueueSend(q, item, 0);
              }
              block_forever();
            },
            "tx", 200, nullptr, 1, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(5));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"1/10 waiting=0", "2/20 waiting=0", "3/30 waiting=0"}));
}

SemaphoreHandle_t mutex;
TEST(Mutex, HolderInheritsTheWaitersPriorityAndDropsBack) {
  auto o = kxh::run(
      [] {
        mutex = xSemaphoreCreateMutex();
        xTaskCreate(
            [](void *) {  // holder, priority 1
              // The waiter starts first but sleeps for 2 ticks, so the mutex is free here and the
              // zero wait suffices.
              xSemaphoreTake(mutex, 0);
              note_value("holder_before", uxTaskPriorityGet(nullptr));
              // The holder stays busy for 5 ticks instead of sleeping, so it is running when the
              // waiter blocks at tick 2 and can then read its own raised priority.
              const TickType_t t0 = xTaskGetTickCount();
              while (xTaskGetTickCount() - t0 < 5) kxh::burn(1000);
              note_value("holder_while_waited_for", uxTaskPriorityGet(nullptr));
              // Giving drops the holder back to 1 and lets the waiter preempt at once. The
              // waiter's two result lines are therefore logged before "holder_after=1".
              xSemaphoreGive(mutex);
              note_value("holder_after", uxTaskPriorityGet(nullptr));
              block_forever();
            },
            "holder", 200, nullptr, 1, nullptr);
        xTaskCreate(
            [](void *) {  // waiter, priority 2
              vTaskDelay(2);
              note("waiter blocks");
              note_value("waiter_took", xSemaphoreTake(mutex, portMAX_DELAY));
              // Ownership must have moved to the task whose take succeeded; the comparison logs 1
              // when the recorded holder is the calling task.
              note_value("holder_is_me", xSemaphoreGetMutexHolder(mutex) == xTaskGetCurrentTaskHandle());
              xSemaphoreGive(mutex);
              block_forever();
            },
            "waiter", 200, nullptr, 2, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(20));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"holder_before=1", "waiter blocks", "holder_while_waited_for=2",
                                             "waiter_took=1", "holder_is_me=1", "holder_after=1"}));
}

// The holder sleeps while it holds the mutex; a more urgent task comes to
// wait for it meanwhile. The sleeping holder inherits at once, so when it
// wakes it outranks the busy medium task and gives; back at its own
// priority it then waits for the medium task.
TaskHandle_t g_holder;
TEST(Mutex, AHolderBlockedInADelayStillInheritsAndRunsAheadOfTheMediumTask) {
  auto o = kxh::run(
      [] {
        mutex = xSemaphoreCreateMutex();
        xTaskCreate(
            [](void *) {  // holder, priority 1
              xSemaphoreTake(mutex, 0);
              // The holder sleeps from tick 0 to tick 5 with the mutex held, so the waiter
              // arriving at tick 2 has to block.
              vTaskDelay(5);
              note_value("holder_woke_at", xTaskGetTickCount());
              note_value("holder_running_at", uxTaskPriorityGet(nullptr));
              // The holder falls from 3 to 1 here. The waiter runs at once, still in tick 5, then
              // the medium task until tick 20, so the holder's next line is the last in the log.
              xSemaphoreGive(mutex);
              note_value("holder_after_give", uxTaskPriorityGet(nullptr));
              block_forever();
            },
            "holder", 200, nullptr, 1, &g_holder);
        xTaskCreate(
            [](void *) {  // waiter, priority 3
              vTaskDelay(2);
              note_value("waiter_took", xSemaphoreTake(mutex, portMAX_DELAY));
              note_value("waiter_took_at", xTaskGetTickCount());
              xSemaphoreGive(mutex);
              block_forever();
            },
            "waiter", 200, nullptr, 3, nullptr);
        xTaskCreate(
            [](void *) {  // medium, priority 2: busy from tick 3 to tick 20
              vTaskDelay(3);
              // At tick 3 the holder is still asleep, yet it already reads 3: the priority was
              // raised when the waiter blocked at tick 2, not when the holder woke.
              note_value("sleeping_holder_at", uxTaskPriorityGet(g_holder));
              while (xTaskGetTickCount() < 20) kxh::burn(1000);
              note_value("medium_done_at", xTaskGetTickCount());
              block_forever();
            },
            "medium", 200, nullptr, 2, nullptr);
        vTaskStartScheduler();
      },
      sim::from_ms(30));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.log, (std::vector<std::string>{"sleeping_holder_at=3", "holder_woke_at=5", "holder_running_at=3",
                                             "waiter_took=1", "waiter_took_at=5", "medium_done_at=20",
                                             "holder_after_give=1"}));
}

}  // namespace
