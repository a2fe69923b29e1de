// The kernel soak's tasks that take what interrupts and other tasks give:
// semaphores, notifications, both queues and the buffers passed by pointer,
// and the producers (see soak.cpp).
#include "tests/kernel/soak_state.h"

namespace soak {

// ---- semaphores and notifications given by interrupts -------------------------

void prvSemA(void *) {
  Rng r = stream(kSemA);
  static const TickType_t waits[] = {1, 2, 4, kForever};
  for (;;) {
    // The phase is read before the take, so a failed take parks the task only when its whole wait
    // fell within the drain; read afterwards, a timeout from before the drain could park it too
    // early.
    const bool draining = g_phase == kDrain;
    const TickType_t wait = draining ? 1 : draw(r, waits);
    const BaseType_t got = xSemaphoreTake(g_sem_a, wait);
    g_ops[kSemA] = g_ops[kSemA] + 1;
    if (got == pdPASS) {
      g_takes_a = g_takes_a + 1;
      // With 5 takes counted, 5, 6 or 7 gives pass; 4 means a take without a give, and 8 more
      // gives than can be outstanding.
      check_takes(g_takes_a, gives_a(), "semaphore A taken more often than given");
    } else {
      check(wait != kForever, "an endless take of semaphore A returned without it");
      if (draining) park(kSemA);
    }
  }
}

// Each take clears the notification count, so several gives may come back as one value: three that
// arrive before notA runs return 3 and add 3 to the total. The total may trail the gives, some of
// which can still be pending, but not pass them.
void prvNotA(void *) {
  Rng r = stream(kNotA);
  static const TickType_t waits[] = {1, 3, kForever};
  for (;;) {
    const bool draining = g_phase == kDrain;
    const TickType_t wait = draining ? 1 : draw(r, waits);
    const uint32_t v = ulTaskNotifyTake(pdTRUE, wait);
    g_ops[kNotA] = g_ops[kNotA] + 1;
    g_notified_a = g_notified_a + v;
    check(g_notified_a <= notify_a(), "notA received more notifications than were given");
    if (v == 0) {
      check(wait != kForever, "an endless notification wait returned without one");
      if (draining) park(kNotA);
    }
  }
}

void prvNotB(void *) {
  Rng r = stream(kNotB);
  static const TickType_t waits[] = {0, 1, 2, kForever};
  for (;;) {
    const bool draining = g_phase == kDrain;
    const TickType_t wait = draining ? 1 : draw(r, waits);
    const bool all = draining || r.below(2) == 0;
    const uint32_t v = ulTaskNotifyTake(all ? pdTRUE : pdFALSE, wait);
    g_ops[kNotB] = g_ops[kNotB] + 1;
    // ulTaskNotifyTake returns the count from before it was lowered. With 5 pending, pdTRUE
    // returns 5 and takes all 5, while pdFALSE also returns 5 but takes one, so only 1 is added.
    g_notified_b = g_notified_b + (all ? v : (v != 0 ? 1 : 0));
    check(g_notified_b <= notify_b(), "notB received more notifications than were given");
    if (v == 0) {
      check(wait != kForever, "an endless notification wait returned without one");
      if (draining) park(kNotB);
    }
  }
}

// Even rounds take B and odd rounds C. The table has no endless wait, as blocking on one semaphore
// would leave the other untended. In the drain the task parks only after a take of each has come
// back empty.
void prvSemBC(void *) {
  Rng r = stream(kSemBC);
  static const TickType_t waits[] = {0, 1, 2, 3};
  bool drained_b = false, drained_c = false;
  for (unsigned n = 0;; ++n) {
    const bool draining = g_phase == kDrain;
    const bool b = (n & 1) == 0;
    const BaseType_t got = xSemaphoreTake(b ? g_sem_b : g_sem_c, draining ? 1 : draw(r, waits));
    g_ops[kSemBC] = g_ops[kSemBC] + 1;
    if (got == pdPASS) {
      if (b) {
        g_takes_b = g_takes_b + 1;
        check_takes(g_takes_b, gives_b(), "semaphore B taken more often than given");
      } else {
        g_takes_c = g_takes_c + 1;
        check_takes(g_takes_c, gives_c(), "semaphore C taken more often than given");
      }
    } else if (draining) {
      (b ? drained_b : drained_c) = true;
      if (drained_b && drained_c) park(kSemBC);
    }
  }
}

// ---- queue 1: numbered words from four producers ------------------------------

void prvCons1(void *) {
  Rng r = stream(kCons1);
  static const TickType_t waits[] = {0, 1, 2, 5, kForever};
  uint32_t expect[kQ1Producers] = {};
  unsigned ended = 0;
  // The loop ends on one end marker from each producer, not on g_phase, so items still queued at
  // the stop are checked and senders blocked on a full queue get through.
  while (ended < kQ1Producers) {
    uint32_t item;
    const TickType_t wait = draw(r, waits);
    const BaseType_t got = xQueueReceive(g_q1, &item, wait);
    g_ops[kCons1] = g_ops[kCons1] + 1;
    if (got != pdPASS) {
      check(wait != kForever, "an endless receive on queue 1 returned without an item");
      continue;
    }
    // The mask takes bits 30:28 and leaves out the end mark: 0x10000005 and 0x90000005 both give
    // producer 1.
    const uint32_t producer = (item >> 28) & 7;
    check(producer < kQ1Producers, "queue 1 delivered a word no producer sent");
    if ((item & kEndMark) != 0) {
      // Numbers start at 0, so a producer that sent 0 to 4 marks its end with 5, which is also the
      // next number expected here.
      check((item & kNumberMask) == (expect[producer] & kNumberMask),
            "queue 1 lost an item: the end marker counts more items than arrived");
      expect[producer] = ~0u;  // nothing may follow the end marker
      ++ended;
      continue;
    }
    check(expect[producer] != ~0u, "queue 1 delivered an item after its producer's end marker");
    check((item & kNumberMask) == (expect[producer] & kNumberMask),
          "queue 1 delivered an item out of order, twice, or after losing one");
    expect[producer] = expect[producer] + 1;
    g_q1_received = g_q1_received + 1;
    if (r.below(8) == 0) platform::work(r.below(3000));
  }
  park(kCons1);
}

// ---- queue 2: 16-byte items from a task and an interrupt ------------------------

void prvCons2(void *) {
  uint32_t expect[kQ2Producers] = {};
  unsigned ended = 0;
  while (ended < kQ2Producers) {
    Item2 item;
    check(xQueueReceive(g_q2, &item, portMAX_DELAY) == pdPASS,
          "an endless receive on queue 2 returned without an item");
    g_ops[kCons2] = g_ops[kCons2] + 1;
    const uint32_t producer = item.producer & ~kEndMark;
    check(producer < kQ2Producers, "queue 2 delivered an item no producer sent");
    // The check word is computed again from the fields as they arrived, end mark included, since
    // the sender's covered it too. A copy mixed from two items is what the comparison looks for.
    const Item2 sent = q2_item(item.producer, item.number, item.tick);
    check(item.check == sent.check, "queue 2 delivered a torn or changed item");
    if ((item.producer & kEndMark) != 0) {
      check(item.number == expect[producer], "queue 2 lost an item: the end marker counts more items than arrived");
      expect[producer] = ~0u;
      ++ended;
      continue;
    }
    check(expect[producer] != ~0u, "queue 2 delivered an item after its producer's end marker");
    check(item.number == expect[producer], "queue 2 delivered an item out of order, twice, or after losing one");
    expect[producer] = expect[producer] + 1;
    g_q2_received = g_q2_received + 1;
  }
  park(kCons2);
}

// ---- buffers passed by pointer ----------------------------------------------------

void prvPtrP(void *) {
  Rng r = stream(kPtrP);
  static const TickType_t waits[] = {0, 1, 2, 4};
  Buffer *held = nullptr;
  // `held` lives across rounds: a buffer that g_filled refused is offered again with the same
  // number, so a refusal leaves no gap in what ptrC counts.
  while (g_phase == kRunning) {
    if (held == nullptr) {
      const BaseType_t got = xQueueReceive(g_pool, &held, draw(r, waits));
      g_ops[kPtrP] = g_ops[kPtrP] + 1;
      if (got != pdPASS) {
        held = nullptr;
        continue;
      }
      take_from_pool(held);
      fill(held, 0, g_ptr_sent[0]);
    }
    // Marked before the send, because ptrC may run and check the state before xQueueSend returns.
    // After a successful send the buffer is no longer this task's to write.
    held->state = kInFull;
    const BaseType_t sent = xQueueSend(g_filled, &held, draw(r, waits));
    g_ops[kPtrP] = g_ops[kPtrP] + 1;
    if (sent == pdPASS) {
      held = nullptr;
      g_ptr_sent[0] = g_ptr_sent[0] + 1;
    } else {
      held->state = kWithProducer;
    }
    if (r.below(4) == 0) platform::work(r.below(2000));
  }
  // An unsent buffer goes back to the pool at the stop. Its number was not counted in g_ptr_sent,
  // so ptrC misses nothing.
  if (held != nullptr) {
    held->state = kInFree;
    check(xQueueSend(g_pool, &held, 0) == pdPASS, "the pool had no room for its own buffer");
  }
  park(kPtrP);
}

void prvPtrC(void *) {
  Rng r = stream(kPtrC);
  static const TickType_t waits[] = {0, 1, 2, 5};
  uint32_t expect[2] = {};
  for (;;) {
    const bool draining = g_phase == kDrain;
    Buffer *b = nullptr;
    const BaseType_t got = xQueueReceive(g_filled, &b, draining ? 1 : draw(r, waits));
    g_ops[kPtrC] = g_ops[kPtrC] + 1;
    if (got != pdPASS) {
      if (draining) park(kPtrC);
      continue;
    }
    bool known = false;
    // The pointer is compared with the known buffers before anything is read through it; check
    // does not return on a failure.
    for (Buffer *x : g_buffers) known |= x == b;
    check(known, "a pointer came through that is no buffer of the pool");
    check(b->state == kInFull, "a buffer arrived that was not sent, or arrived twice");
    b->state = kWithConsumer;
    check(b->source < 2, "a buffer arrived with no source");
    check(b->number == expect[b->source], "buffers of one source arrived out of order");
    for (unsigned i = 0; i < 5; ++i) check(b->words[i] == pattern(b, i), "a buffer's contents changed on the way");
    expect[b->source] = expect[b->source] + 1;
    g_ptr_received = g_ptr_received + 1;
    // Wiped and marked free before the send: once the buffer is back in the pool, a producer may
    // already be filling it.
    for (uint32_t &w : b->words) w = 0xDEADDEADu;
    b->state = kInFree;
    // The pool has room for every buffer: giving one back never waits.
    const BaseType_t back = r.below(2) == 0 ? xQueueSendToFront(g_pool, &b, 0) : xQueueSend(g_pool, &b, 0);
    g_ops[kPtrC] = g_ops[kPtrC] + 1;
    check(back == pdPASS, "the pool had no room for a buffer given back");
  }
}

// ---- producers ----------------------------------------------------------------------

void prvProd1(void *) {
  Rng r = stream(kProd1);
  static const TickType_t waits[] = {0, 1, 3, kForever};
  while (g_phase == kRunning) {
    // The number moves on only after a successful send, so a word that timed out is built again
    // with the same number and cons1 sees no gap.
    const uint32_t item = q1_item(kQ1Prod1, g_q1_sent[kQ1Prod1]);
    const TickType_t wait = draw(r, waits);
    const BaseType_t sent = xQueueSend(g_q1, &item, wait);
    g_ops[kProd1] = g_ops[kProd1] + 1;
    if (sent == pdPASS)
      g_q1_sent[kQ1Prod1] = g_q1_sent[kQ1Prod1] + 1;
    else
      check(wait != kForever, "an endless send on queue 1 returned without sending");
    if (r.below(4) == 0) {
      g_notify_b_by_prod1 = g_notify_b_by_prod1 + 1;  // before the give: notB may run at once
      xTaskNotifyGive(g_task[kNotB]);
      g_ops[kProd1] = g_ops[kProd1] + 1;
    }
    if (r.below(4) == 0) platform::work(r.below(3000));
    if (r.below(16) == 0) vTaskDelay(r.below(3));
  }
  // The loop has settled its last send, so the count is final. The marker follows the items
  // through the queue, and the endless wait gets it in even when the queue is full.
  const uint32_t end = kEndMark | q1_item(kQ1Prod1, g_q1_sent[kQ1Prod1]);
  check(xQueueSend(g_q1, &end, portMAX_DELAY) == pdPASS, "end marker");
  park(kProd1);
}

void prvProd3(void *) {
  Rng r = stream(kProd3);
  static const TickType_t waits[] = {0, 1, 2, kForever};
  // One task feeds both queues, with a separate running number for each, so a refusal on one does
  // not disturb the order on the other.
  while (g_phase == kRunning) {
    const TickType_t wait = draw(r, waits);
    BaseType_t sent;
    if (r.below(2) == 0) {
      const uint32_t item = q1_item(kQ1Prod3, g_q1_sent[kQ1Prod3]);
      sent = xQueueSend(g_q1, &item, wait);
      if (sent == pdPASS) g_q1_sent[kQ1Prod3] = g_q1_sent[kQ1Prod3] + 1;
    } else {
      const Item2 item = q2_item(kQ2Prod3, g_q2_sent[kQ2Prod3], xTaskGetTickCount());
      sent = xQueueSend(g_q2, &item, wait);
      if (sent == pdPASS) g_q2_sent[kQ2Prod3] = g_q2_sent[kQ2Prod3] + 1;
    }
    g_ops[kProd3] = g_ops[kProd3] + 1;
    check(sent == pdPASS || wait != kForever, "an endless send returned without sending");
    if (r.below(4) == 0) platform::work(r.below(2000));
  }
  const uint32_t end1 = kEndMark | q1_item(kQ1Prod3, g_q1_sent[kQ1Prod3]);
  check(xQueueSend(g_q1, &end1, portMAX_DELAY) == pdPASS, "end marker");
  // The end mark goes into the producer field here, so q2_item covers it with the check word.
  const Item2 end2 = q2_item(kEndMark | kQ2Prod3, g_q2_sent[kQ2Prod3], xTaskGetTickCount());
  check(xQueueSend(g_q2, &end2, portMAX_DELAY) == pdPASS, "end marker");
  park(kProd3);
}

}  // namespace soak
