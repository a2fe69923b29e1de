// The kernel soak's interrupt handlers (see soak.cpp).
#include "tests/kernel/soak_state.h"

namespace soak {

// ---- interrupts -----------------------------------------------------------------------------

void isr_a() {
  platform::ack_a();
  Rng &r = g_rng_a;
  BaseType_t woken = pdFALSE;
  // Values 0 to 2 give the semaphore, 3 and 4 notify notA, 5 sends a word, 6 moves a buffer, and 7
  // both gives and notifies, so one interrupt may ready two tasks through the same `woken`.
  const uint32_t what = r.below(8);
  if (what <= 2 || what == 7) {
    if (xSemaphoreGiveFromISR(g_sem_a, &woken) == pdPASS) g_gives_a = g_gives_a + 1;
    g_isr_ops[kIsrA] = g_isr_ops[kIsrA] + 1;
  }
  if (what == 3 || what == 4 || what == 7) {
    g_notify_a_by_a = g_notify_a_by_a + 1;
    vTaskNotifyGiveFromISR(g_task[kNotA], &woken);
    g_isr_ops[kIsrA] = g_isr_ops[kIsrA] + 1;
  }
  if (what == 5) {
    const uint32_t item = q1_item(kQ1IsrA, g_q1_sent[kQ1IsrA]);
    if (xQueueSendFromISR(g_q1, &item, &woken) == pdPASS)
      g_q1_sent[kQ1IsrA] = g_q1_sent[kQ1IsrA] + 1;
    else
      g_q1_refused = g_q1_refused + 1;  // the same number goes again next time
    g_isr_ops[kIsrA] = g_isr_ops[kIsrA] + 1;
  }
  if (what == 6) {
    // A buffer left from an earlier interrupt, when g_filled had no room, goes first and keeps its
    // number, since g_ptr_sent[1] rises only on a successful send.
    Buffer *b = g_isr_buffer;
    if (b == nullptr) {
      if (xQueueReceiveFromISR(g_pool, &b, &woken) == pdPASS) {
        take_from_pool(b);
        fill(b, 1, g_ptr_sent[1]);
      } else {
        b = nullptr;
      }
      g_isr_ops[kIsrA] = g_isr_ops[kIsrA] + 1;
    }
    if (b != nullptr) {
      // The state is set before the send because ptrC expects kInFull and owns the buffer once it
      // is queued; after a refusal it is still this handler's.
      b->state = kInFull;
      if (xQueueSendFromISR(g_filled, &b, &woken) == pdPASS) {
        g_ptr_sent[1] = g_ptr_sent[1] + 1;
        b = nullptr;
      } else {
        b->state = kWithProducer;
      }
      g_isr_ops[kIsrA] = g_isr_ops[kIsrA] + 1;
    }
    g_isr_buffer = b;
  }
  if (r.below(4) == 0) platform::raise_c();
  // For a base of 4000 jitter gives 3000 to 5000 cycles, so the interrupt keeps no fixed phase
  // against the tick.
  platform::set_period_a(jitter(r, g_period_a));
  portYIELD_FROM_ISR(woken);
}

// The kernel's critical sections do not hold this priority off, so the handler leaves kernel
// services to isr_b, which it raises and which runs at the ceiling.
void isr_noise() {
  platform::ack_noise();
  Rng &r = g_rng_noise;
  // Floating point in a handler that may land anywhere, even inside the
  // switch: the interrupted context's registers must come back intact.
  const uint32_t n = g_noise_count + 1;
  g_noise_count = n;
  // The mask keeps the tripled count at or below 12582909, under 2^24, so both sides are exact
  // floats and can be compared with ==.
  const float v = static_cast<float>(n & 0x3FFFFF) * 1.5f;
  check(v * 2.0f == static_cast<float>((n & 0x3FFFFF) * 3), "floating point in a handler went wrong");
  if (r.below(3) == 0) platform::raise_b();
  platform::set_period_noise(jitter(r, g_period_noise));
}

void isr_b() {
  Rng &r = g_rng_b;
  BaseType_t woken = pdFALSE;
  switch (r.below(4)) {
    case 0:
      if (xSemaphoreGiveFromISR(g_sem_b, &woken) == pdPASS) g_gives_b = g_gives_b + 1;
      break;
    case 1:
      g_notify_b_by_b = g_notify_b_by_b + 1;
      vTaskNotifyGiveFromISR(g_task[kNotB], &woken);
      break;
    case 2: {
      const uint32_t item = q1_item(kQ1IsrB, g_q1_sent[kQ1IsrB]);
      if (xQueueSendFromISR(g_q1, &item, &woken) == pdPASS)
        g_q1_sent[kQ1IsrB] = g_q1_sent[kQ1IsrB] + 1;
      else
        g_q1_refused = g_q1_refused + 1;
      break;
    }
    default: {
      const Item2 item = q2_item(kQ2IsrB, g_q2_sent[kQ2IsrB], xTaskGetTickCountFromISR());
      if (xQueueSendFromISR(g_q2, &item, &woken) == pdPASS)
        g_q2_sent[kQ2IsrB] = g_q2_sent[kQ2IsrB] + 1;
      else
        g_q2_refused = g_q2_refused + 1;
      break;
    }
  }
  g_isr_ops[kIsrB] = g_isr_ops[kIsrB] + 1;
  portYIELD_FROM_ISR(woken);
}

// C's notifications have a counter apart from A's because isr_a can interrupt this handler between
// the read and the write of a count.
void isr_c() {
  BaseType_t woken = pdFALSE;
  if (xSemaphoreGiveFromISR(g_sem_c, &woken) == pdPASS) g_gives_c = g_gives_c + 1;
  g_notify_a_by_c = g_notify_a_by_c + 1;
  vTaskNotifyGiveFromISR(g_task[kNotA], &woken);
  g_isr_ops[kIsrC] = g_isr_ops[kIsrC] + 2;
  portYIELD_FROM_ISR(woken);
}

}  // namespace soak
