// The kernel soak (see soak.h).
//
// Who does what (task priorities; the timer service runs at 3):
//   9 ctrl    delay-until at random periods, woken exactly on time; checks the
//             invariants that span tasks; stops the run and checks the totals
//   8 delay   delays and delay-untils of 1 to 4 ticks, woken on time
//   7 semA    takes semaphore A, which source A gives
//   7 notA    takes the notifications that sources A and C give
//   6 cons2   receives 16-byte items of queue 2 from prod3 and source B
//   5 mutH    } take mutex 1 or 2, sometimes sleeping while they hold it; a
//   2 mutM    } holder's priority must be the highest of its own and of every
//   1 mutL    } task waiting for it, and its own again once it gives
//   4 busy    floating-point bursts between the mutex users' priorities
//   2 prod1   numbered items into queue 1; notifications to notB
//   2 cons1   receives queue 1 from prod1, prod3 and sources A and B: every
//             producer's numbers arrive in order, none lost, none twice
//   2 ptrP    buffers from the free pool, filled, passed by pointer to ptrC
//   1 prod3   numbered items into queues 1 and 2
//   1 ptrC    checks each buffer and gives it back to the pool
//   1 notB    takes notifications one at a time or all at once
//   1 semBC   takes semaphores B and C, which sources B and C give
//   1 churn   allocates and frees heap blocks, creates and deletes timers,
//             times one-shot timers; the free bytes come back to their level
// Interrupts: A (periodic) gives semaphore A, notifies notA, sends numbered
// items and moves pool buffers, and raises C; N (periodic, above the
// kernel's ceiling) does floating-point work and raises B, so that B lands
// the moment a critical section ends; B gives semaphore B, notifies notB and
// sends into both queues; C gives semaphore C and notifies notA. Five
// auto-reload timers of 2 to 11 ticks check each of their expiries.
//
// The run stops in two steps: first every task that gives or sends stops
// (end markers tell the consumers how many items each producer sent), then
// every taker drains what is left; the totals must then match exactly.
#include "tests/kernel/soak.h"

#include "kernel/kernel.h"
#include "kx_internal.h"  // the control block layout: where each stack's guard is

namespace soak {
namespace {

// ---- the run --------------------------------------------------------------

enum Task : unsigned {
  kCtrl,
  kDelay,
  kSemA,
  kNotA,
  kCons2,
  kMutH,
  kBusy,
  kMutM,
  kProd1,
  kCons1,
  kPtrP,
  kMutL,
  kProd3,
  kPtrC,
  kNotB,
  kSemBC,
  kChurn,
  kTasks
};
enum Source : unsigned { kIsrA, kIsrNoise, kIsrB, kIsrC, kSources };
enum Phase : uint32_t { kRunning, kStopGiving, kDrain };

Settings g_settings;
volatile uint32_t g_phase = kRunning;
TaskHandle_t g_task[kTasks];
UBaseType_t g_base[kTasks];
volatile bool g_parked[kTasks];
// Kernel calls made by each task and each handler; each counter has one writer.
volatile uint32_t g_ops[kTasks];
volatile uint32_t g_isr_ops[kSources];

// xorshift32; every task and handler draws from a stream of its own.
struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};
Rng stream(uint32_t n) {
  uint32_t s = g_settings.seed * 0x9E3779B9u ^ (n + 1) * 0x85EBCA6Bu;
  s ^= s >> 16;
  s *= 0x7FEB352Du;
  s ^= s >> 15;
  return Rng{s != 0 ? s : 1};
}

void append(char *&p, char *end, const char *s) {
  while (*s != '\0' && p < end - 1) *p++ = *s++;
  *p = '\0';
}
void append(char *&p, char *end, uint32_t v) {
  char digits[11];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0 && p < end - 1) *p++ = digits[--n];
  *p = '\0';
}

[[noreturn]] void failed(const char *what) {
  char text[96];
  char *p = text;
  append(p, text + sizeof text, "soak: failed at tick ");
  append(p, text + sizeof text, xTaskGetTickCountFromISR());
  append(p, text + sizeof text, "; rerun it with ./kx soak --seed ");
  append(p, text + sizeof text, g_settings.seed);
  append(p, text + sizeof text, "\n");
  platform::print_text(text);
  platform::fail(what);
}

inline void check(bool ok, const char *what) {
  if (!ok) failed(what);
}

unsigned index_of(TaskHandle_t t) {
  for (unsigned i = 0; i < kTasks; ++i)
    if (g_task[i] == t) return i;
  return kTasks;
}

// Waits drawn from a table; kForever waits without limit.
constexpr TickType_t kForever = portMAX_DELAY;
template <unsigned N>
TickType_t draw(Rng &r, const TickType_t (&waits)[N]) {
  return waits[r.below(N)];
}

[[noreturn]] void park(unsigned me) {
  g_parked[me] = true;
  for (;;) vTaskDelay(portMAX_DELAY);
}

// ---- semaphores and notifications given by interrupts -------------------------

SemaphoreHandle_t g_sem_a, g_sem_b, g_sem_c;
// Successful gives by each giver, and takes.
volatile uint32_t g_gives_a, g_gives_b, g_gives_c;
volatile uint32_t g_ctrl_gives_a, g_ctrl_gives_b, g_ctrl_gives_c;  // the stop's wake-up gives
volatile uint32_t g_takes_a, g_takes_b, g_takes_c;
volatile uint32_t g_notify_a_by_a, g_notify_a_by_c, g_notify_a_by_ctrl, g_notified_a;
volatile uint32_t g_notify_b_by_b, g_notify_b_by_prod1, g_notify_b_by_ctrl, g_notified_b;

uint32_t gives_a() { return g_gives_a + g_ctrl_gives_a; }
uint32_t gives_b() { return g_gives_b + g_ctrl_gives_b; }
uint32_t gives_c() { return g_gives_c + g_ctrl_gives_c; }
uint32_t notify_a() { return g_notify_a_by_a + g_notify_a_by_c + g_notify_a_by_ctrl; }
uint32_t notify_b() { return g_notify_b_by_b + g_notify_b_by_prod1 + g_notify_b_by_ctrl; }

// A give wakes the taker, which counts its take when it runs: a give may be
// ahead of the take it ends in, but never more than the semaphore holds plus
// the one handed over.
void check_takes(uint32_t takes, uint32_t gives, const char *what) {
  check(takes <= gives && gives - takes <= 2, what);
}

void prvSemA(void *) {
  Rng r = stream(kSemA);
  static const TickType_t waits[] = {1, 2, 4, kForever};
  for (;;) {
    const bool draining = g_phase == kDrain;
    const TickType_t wait = draining ? 1 : draw(r, waits);
    const BaseType_t got = xSemaphoreTake(g_sem_a, wait);
    g_ops[kSemA] = g_ops[kSemA] + 1;
    if (got == pdPASS) {
      g_takes_a = g_takes_a + 1;
      check_takes(g_takes_a, gives_a(), "semaphore A taken more often than given");
    } else {
      check(wait != kForever, "an endless take of semaphore A returned without it");
      if (draining) park(kSemA);
    }
  }
}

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
    g_notified_b = g_notified_b + (all ? v : (v != 0 ? 1 : 0));
    check(g_notified_b <= notify_b(), "notB received more notifications than were given");
    if (v == 0) {
      check(wait != kForever, "an endless notification wait returned without one");
      if (draining) park(kNotB);
    }
  }
}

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

// Item: producer in bits 31:28, its running number in 27:0. An end marker
// has bit 31 set and carries how many items the producer sent.
constexpr unsigned kQ1Producers = 4;  // prod1, prod3, source A, source B
constexpr uint32_t kQ1Prod1 = 0, kQ1Prod3 = 1, kQ1IsrA = 2, kQ1IsrB = 3;
constexpr uint32_t kNumberMask = 0x0FFFFFFFu, kEndMark = 0x80000000u;
QueueHandle_t g_q1;
uint32_t g_q1_sent[kQ1Producers];  // each entry written by its producer only
uint32_t g_q1_received;

uint32_t q1_item(uint32_t producer, uint32_t n) { return producer << 28 | (n & kNumberMask); }

void prvCons1(void *) {
  Rng r = stream(kCons1);
  static const TickType_t waits[] = {0, 1, 2, 5, kForever};
  uint32_t expect[kQ1Producers] = {};
  unsigned ended = 0;
  while (ended < kQ1Producers) {
    uint32_t item;
    const TickType_t wait = draw(r, waits);
    const BaseType_t got = xQueueReceive(g_q1, &item, wait);
    g_ops[kCons1] = g_ops[kCons1] + 1;
    if (got != pdPASS) {
      check(wait != kForever, "an endless receive on queue 1 returned without an item");
      continue;
    }
    const uint32_t producer = (item >> 28) & 7;
    check(producer < kQ1Producers, "queue 1 delivered a word no producer sent");
    if ((item & kEndMark) != 0) {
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

struct Item2 {
  uint32_t producer;  // bit 31: end marker, whose number is the count sent
  uint32_t number;
  uint32_t tick;  // when it was sent
  uint32_t check;
};
static_assert(sizeof(Item2) == 16);
constexpr uint32_t kQ2Prod3 = 0, kQ2IsrB = 1, kQ2Producers = 2;
QueueHandle_t g_q2;
uint32_t g_q2_sent[kQ2Producers];
uint32_t g_q2_received;

Item2 q2_item(uint32_t producer, uint32_t number, uint32_t tick) {
  return Item2{producer, number, tick, ~(producer * 0x01000193u ^ number * 0x9E3779B1u ^ tick)};
}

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

constexpr unsigned kBuffers = 6;
enum : uint32_t {
  kInFree = 0xF4EEF4EEu,
  kWithProducer = 0x9A0D0CE4u,
  kInFull = 0xF0111111u,
  kWithConsumer = 0xC0C5C0C5u,
};
struct Buffer {
  volatile uint32_t state;  // written by whoever holds the buffer, before it passes it on
  uint32_t source;          // 0 ptrP, 1 source A
  uint32_t number;
  uint32_t words[5];
};
Buffer *g_buffers[kBuffers];
QueueHandle_t g_pool, g_filled;  // free buffers; filled buffers on their way to ptrC
uint32_t g_ptr_sent[2];
uint32_t g_ptr_received;
Buffer *volatile g_isr_buffer;  // the one source A holds between interrupts

uint32_t pattern(const Buffer *b, unsigned i) { return b->number * 0x9E3779B1u + i * 0x01000193u + b->source; }

void take_from_pool(Buffer *b) {
  check(b->state == kInFree, "a buffer came out of the pool that was not put there");
  b->state = kWithProducer;
}

void fill(Buffer *b, uint32_t source, uint32_t number) {
  b->source = source;
  b->number = number;
  for (unsigned i = 0; i < 5; ++i) b->words[i] = pattern(b, i);
}

void prvPtrP(void *) {
  Rng r = stream(kPtrP);
  static const TickType_t waits[] = {0, 1, 2, 4};
  Buffer *held = nullptr;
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
    for (Buffer *x : g_buffers) known |= x == b;
    check(known, "a pointer came through that is no buffer of the pool");
    check(b->state == kInFull, "a buffer arrived that was not sent, or arrived twice");
    b->state = kWithConsumer;
    check(b->source < 2, "a buffer arrived with no source");
    check(b->number == expect[b->source], "buffers of one source arrived out of order");
    for (unsigned i = 0; i < 5; ++i) check(b->words[i] == pattern(b, i), "a buffer's contents changed on the way");
    expect[b->source] = expect[b->source] + 1;
    g_ptr_received = g_ptr_received + 1;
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
  const uint32_t end = kEndMark | q1_item(kQ1Prod1, g_q1_sent[kQ1Prod1]);
  check(xQueueSend(g_q1, &end, portMAX_DELAY) == pdPASS, "end marker");
  park(kProd1);
}

void prvProd3(void *) {
  Rng r = stream(kProd3);
  static const TickType_t waits[] = {0, 1, 2, kForever};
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
  const Item2 end2 = q2_item(kEndMark | kQ2Prod3, g_q2_sent[kQ2Prod3], xTaskGetTickCount());
  check(xQueueSend(g_q2, &end2, portMAX_DELAY) == pdPASS, "end marker");
  park(kProd3);
}

// ---- mutexes across three priorities --------------------------------------------------

SemaphoreHandle_t g_mutex[2];
// Bit per task: about to wait, or waiting, for the mutex. Changed in a
// critical section; every user holds at most one mutex at a time.
volatile uint32_t g_waiting[2];
volatile uint32_t g_inside[2];  // task index + 1 of the holder by the users' own account
volatile uint32_t g_mutex_takes, g_mutex_timeouts, g_mutex_sleeps;

void set_waiting(unsigned m, unsigned me, bool on) {
  taskENTER_CRITICAL();
  g_waiting[m] = on ? (g_waiting[m] | 1u << me) : (g_waiting[m] & ~(1u << me));
  taskEXIT_CRITICAL();
}

UBaseType_t needed_priority(unsigned holder, unsigned m) {
  UBaseType_t need = g_base[holder];
  for (unsigned w = 0; w < kTasks; ++w)
    if ((g_waiting[m] >> w & 1) != 0 && g_base[w] > need) need = g_base[w];
  return need;
}

// A task waiting for the mutex is blocked on it, or ready and then no more
// urgent than the running holder: either way the holder runs at the highest
// priority of itself and the tasks that flagged themselves as waiting.
void check_holder(unsigned me, unsigned m, const char *what) {
  taskENTER_CRITICAL();
  const bool ok = uxTaskPriorityGet(nullptr) == needed_priority(me, m);
  taskEXIT_CRITICAL();
  check(ok, what);
}

void prvMutexUser(void *arg) {
  const unsigned me = static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg));
  Rng r = stream(me);
  static const TickType_t waits[] = {0, 1, 3, 6, kForever};
  // `kept` lives in a callee-saved floating-point register across the take,
  // which may switch tasks; `f` is read back from memory to compare.
  volatile float f = static_cast<float>(r.below(1000));
  while (g_phase == kRunning) {
    const unsigned m = r.below(2);
    const TickType_t wait = draw(r, waits);
    const float kept = f * 0.75f;
    set_waiting(m, me, true);
    const BaseType_t got = xSemaphoreTake(g_mutex[m], wait);
    set_waiting(m, me, false);
    g_ops[me] = g_ops[me] + 1;
    check(f * 0.75f == kept, "a task's floating-point registers changed across a kernel call");
    if (got != pdPASS) {
      check(wait != kForever, "an endless mutex take returned without the mutex");
      check(uxTaskPriorityGet(nullptr) == g_base[me],
            "a task that gave up waiting for a mutex runs above its priority");
      if (me == kMutL) g_mutex_timeouts = g_mutex_timeouts + 1;
      continue;
    }
    check(g_inside[m] == 0, "two tasks hold one mutex");
    g_inside[m] = me + 1;
    check(xSemaphoreGetMutexHolder(g_mutex[m]) == g_task[me],
          "the mutex names another holder than the task that took it");
    check_holder(me, m, "a mutex holder does not run at its waiters' priority after the take");
    platform::work(r.below(2500));
    check_holder(me, m, "a mutex holder does not run at its waiters' priority while it works");
    if (r.below(4) == 0) {
      // Blocked while holding: a task that comes to wait meanwhile must
      // still raise this holder.
      vTaskDelay(1 + r.below(2));
      g_ops[me] = g_ops[me] + 1;
      if (me == kMutL) g_mutex_sleeps = g_mutex_sleeps + 1;
      check_holder(me, m, "a mutex holder that slept while holding did not inherit its waiters' priority");
    }
    check(g_inside[m] == me + 1, "another task got into a held mutex");
    g_inside[m] = 0;
    check(xSemaphoreGive(g_mutex[m]) == pdPASS, "the holder could not give its mutex back");
    g_ops[me] = g_ops[me] + 1;
    check(uxTaskPriorityGet(nullptr) == g_base[me], "an inherited priority stayed after the mutex went back");
    if (me == kMutL) g_mutex_takes = g_mutex_takes + 1;
    f = f + 1.0f;
    platform::work(r.below(2000));
    if (r.below(3) == 0) {
      vTaskDelay(r.below(3));
      g_ops[me] = g_ops[me] + 1;
    }
  }
  park(me);
}

// ---- delays -----------------------------------------------------------------------------

void prvDelay(void *) {
  Rng r = stream(kDelay);
  while (g_phase == kRunning) {
    const TickType_t d = 1 + r.below(4);
    const TickType_t t0 = xTaskGetTickCount();
    if (r.below(2) == 0) {
      vTaskDelay(d);
      // A tick may pass between reading the count and blocking.
      const TickType_t took = xTaskGetTickCount() - t0;
      check(took >= d && took <= d + 1, "a delay did not end on its tick");
    } else {
      TickType_t last = t0;
      check(xTaskDelayUntil(&last, d) == pdTRUE || xTaskGetTickCount() - t0 >= d,
            "a delay-until on time did not block");
      check(last == t0 + d, "a delay-until did not advance the wake tick by its period");
      const TickType_t late = xTaskGetTickCount() - last;
      check(late <= 1, "a delay-until did not end on its tick");
    }
    g_ops[kDelay] = g_ops[kDelay] + 1;
  }
  park(kDelay);
}

// ---- floating point between the mutex users' priorities ----------------------------------

void prvBusy(void *) {
  Rng r = stream(kBusy);
  while (g_phase == kRunning) {
    const uint32_t n = 200 + r.below(1500);
    float acc = 0.0f;
    uint32_t halves = 0;  // the same sum in integers: exact in a float below 2^24
    for (uint32_t i = 0; i < n; ++i) {
      acc += static_cast<float>(i & 7) * 0.5f;
      halves += i & 7;
    }
    check(acc * 2.0f == static_cast<float>(halves), "a task's floating-point state changed under it");
    platform::work(r.below(15000));
    vTaskDelay(1 + r.below(2));
    g_ops[kBusy] = g_ops[kBusy] + 1;
  }
  park(kBusy);
}

// ---- timers -------------------------------------------------------------------------------

// The timer service runs at 3, below seven of the tasks; an expiry may be
// seen up to this many ticks after its tick, never before.
constexpr TickType_t kTimerSlack = 2;

struct AutoTimer {
  TimerHandle_t handle;
  TickType_t period;
  TickType_t start;
  volatile uint32_t fired;
};
AutoTimer g_auto[5] = {
    {nullptr, 2, 0, 0}, {nullptr, 3, 0, 0}, {nullptr, 5, 0, 0}, {nullptr, 7, 0, 0}, {nullptr, 11, 0, 0}};
volatile TickType_t g_timer_late_max;

void check_expiry(TickType_t due, const char *early, const char *late) {
  const TickType_t now = xTaskGetTickCount();
  check(static_cast<int32_t>(now - due) >= 0, early);
  check(now - due <= kTimerSlack, late);
  if (now - due > g_timer_late_max) g_timer_late_max = now - due;
}

void auto_callback(TimerHandle_t t) {
  AutoTimer &a = g_auto[reinterpret_cast<uintptr_t>(pvTimerGetTimerID(t))];
  const uint32_t k = a.fired + 1;
  check_expiry(a.start + k * a.period, "an auto-reload timer fired before its tick, or more often than its period",
               "an auto-reload timer fired late or missed an expiry");
  a.fired = k;
}

// The churn task's one-shot, due at g_oneshot_due: a period after the tick
// its start was asked at.
TimerHandle_t g_oneshot;
volatile TickType_t g_oneshot_due;
volatile uint32_t g_oneshots, g_oneshot_stops, g_churn_timer_fires;

void oneshot_callback(TimerHandle_t) {
  check_expiry(g_oneshot_due, "a one-shot timer fired before its tick", "a one-shot timer fired late");
  xTaskNotifyGive(g_task[kChurn]);
}

void churn_callback(TimerHandle_t) { g_churn_timer_fires = g_churn_timer_fires + 1; }

// ---- the heap -------------------------------------------------------------------------------

size_t g_heap_level;  // free bytes once everything of the run exists
volatile uint32_t g_heap_cycles, g_heap_blocks;
volatile size_t g_heap_min;

void prvChurn(void *) {
  Rng r = stream(kChurn);
  static const uint16_t sizes[] = {8, 24, 40, 72, 120, 200};
  struct Slot {
    uint8_t *p;
    uint32_t size;
    uint32_t mark;
  } slots[8] = {};
  TimerHandle_t timers[3] = {};
  for (uint32_t round = 0; g_phase == kRunning; ++round) {
    const unsigned i = r.below(8);
    Slot &s = slots[i];
    if (s.p == nullptr) {
      s.size = sizes[r.below(6)];
      s.mark = r.next() | 1;
      s.p = static_cast<uint8_t *>(pvPortMalloc(s.size));
      check(s.p != nullptr, "the heap refused a small block with most of it free");
      for (uint32_t b = 0; b < s.size; ++b) s.p[b] = static_cast<uint8_t>(s.mark + b);
      g_heap_blocks = g_heap_blocks + 1;
    } else {
      for (uint32_t b = 0; b < s.size; ++b)
        check(s.p[b] == static_cast<uint8_t>(s.mark + b), "a heap block changed while its owner held it");
      vPortFree(s.p);
      s.p = nullptr;
    }
    g_ops[kChurn] = g_ops[kChurn] + 1;
    const size_t free_now = xPortGetFreeHeapSize();
    if (free_now < g_heap_min) g_heap_min = free_now;

    switch (r.below(8)) {
      case 0: {  // a timer of its own, created, started, later deleted
        TimerHandle_t &t = timers[r.below(3)];
        if (t == nullptr) {
          t = xTimerCreate("churn", 1 + r.below(6), r.below(2) == 0 ? pdTRUE : pdFALSE, nullptr, churn_callback);
          check(t != nullptr, "the heap refused a timer with most of it free");
          check(xTimerStart(t, portMAX_DELAY) == pdPASS, "a timer start was refused");
        } else {
          // The service outranks this task: the delete is done when the call returns.
          check(xTimerDelete(t, portMAX_DELAY) == pdPASS, "a timer delete was refused");
          t = nullptr;
        }
        g_ops[kChurn] = g_ops[kChurn] + 2;
        break;
      }
      case 1: {  // a one-shot due a period after its start, or stopped before
        const bool stop = r.below(4) == 0;
        // A stop comes a tick or two after the start at most: long enough
        // periods that it is due later.
        const TickType_t period = stop ? 3 + r.below(4) : 1 + r.below(6);
        // The period change starts it from the tick the service applies it at.
        g_oneshot_due = xTaskGetTickCount() + period;
        check(xTimerChangePeriod(g_oneshot, period, portMAX_DELAY) == pdPASS, "a period change was refused");
        if (stop) {
          check(xTimerStop(g_oneshot, portMAX_DELAY) == pdPASS, "a timer stop was refused");
          check(ulTaskNotifyTake(pdTRUE, period + kTimerSlack + 1) == 0, "a stopped one-shot timer fired");
          g_oneshot_stops = g_oneshot_stops + 1;
        } else {
          check(ulTaskNotifyTake(pdTRUE, period + kTimerSlack + 1) == 1, "a one-shot timer did not fire once");
          g_oneshots = g_oneshots + 1;
        }
        g_ops[kChurn] = g_ops[kChurn] + 2;
        break;
      }
      default: break;
    }

    if (round % 64 == 63) {
      for (Slot &x : slots) {
        if (x.p != nullptr) vPortFree(x.p);
        x.p = nullptr;
      }
      for (TimerHandle_t &t : timers) {
        if (t != nullptr) xTimerDelete(t, portMAX_DELAY);
        t = nullptr;
      }
      check(xPortGetFreeHeapSize() == g_heap_level, "the heap's free bytes did not come back to their level");
      g_heap_cycles = g_heap_cycles + 1;
    }
    if (r.below(4) == 0) vTaskDelay(r.below(2));
  }
  for (Slot &x : slots)
    if (x.p != nullptr) vPortFree(x.p);
  for (TimerHandle_t &t : timers)
    if (t != nullptr) xTimerDelete(t, portMAX_DELAY);
  park(kChurn);
}

// ---- interrupts -----------------------------------------------------------------------------

Rng g_rng_a, g_rng_noise, g_rng_b;
uint32_t g_period_a, g_period_noise;  // this run's base periods
volatile uint32_t g_noise_count;
volatile uint32_t g_q1_refused, g_q2_refused;

uint32_t jitter(Rng &r, uint32_t base) { return base - base / 4 + r.below(base / 2 + 1); }

}  // namespace

void isr_a() {
  platform::ack_a();
  Rng &r = g_rng_a;
  BaseType_t woken = pdFALSE;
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
  platform::set_period_a(jitter(r, g_period_a));
  portYIELD_FROM_ISR(woken);
}

void isr_noise() {
  platform::ack_noise();
  Rng &r = g_rng_noise;
  // Floating point in a handler that may land anywhere, even inside the
  // switch: the interrupted context's registers must come back intact.
  const uint32_t n = g_noise_count + 1;
  g_noise_count = n;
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

void isr_c() {
  BaseType_t woken = pdFALSE;
  if (xSemaphoreGiveFromISR(g_sem_c, &woken) == pdPASS) g_gives_c = g_gives_c + 1;
  g_notify_a_by_c = g_notify_a_by_c + 1;
  vTaskNotifyGiveFromISR(g_task[kNotA], &woken);
  g_isr_ops[kIsrC] = g_isr_ops[kIsrC] + 2;
  portYIELD_FROM_ISR(woken);
}

namespace {

// ---- the controller ---------------------------------------------------------------------------

constexpr TickType_t kProgressWindow = 1000;
constexpr TickType_t kStopTimeout = 2000;

bool worker(unsigned t) {
  switch (t) {
    case kDelay:
    case kMutH:
    case kBusy:
    case kMutM:
    case kProd1:
    case kPtrP:
    case kMutL:
    case kProd3:
    case kChurn: return true;
    default: return false;
  }
}

// Between two tasks' calls, the holder of a mutex never runs above the
// highest priority of itself and the tasks waiting for it, nor below its own.
void check_mutex_holders() {
  for (unsigned m = 0; m < 2; ++m) {
    taskENTER_CRITICAL();
    const unsigned h = index_of(xSemaphoreGetMutexHolder(g_mutex[m]));
    const bool ok = h == kTasks || (uxTaskPriorityGet(g_task[h]) <= needed_priority(h, m) &&
                                    uxTaskPriorityGet(g_task[h]) >= g_base[h]);
    taskEXIT_CRITICAL();
    check(ok, "a mutex holder runs above its waiters' priority or below its own");
  }
}

void wait_parked(bool (*which)(unsigned), const char *what) {
  const TickType_t t0 = xTaskGetTickCount();
  for (;;) {
    bool all = true;
    for (unsigned t = 1; t < kTasks; ++t) all &= !which(t) || g_parked[t];
    if (all) return;
    if (xTaskGetTickCount() - t0 > kStopTimeout) {
      platform::print_text("soak: still running:");
      for (unsigned t = 1; t < kTasks; ++t) {
        if (which(t) && !g_parked[t]) {
          platform::print_text(" ");
          platform::print_text(pcTaskGetName(g_task[t]));
        }
      }
      platform::print_text("\n");
      failed(what);
    }
    vTaskDelay(1);
  }
}

void check_stacks() {
  uint32_t least = ~0u;
  for (unsigned t = 0; t < kTasks; ++t) {
    const StackType_t *low = kx::stack_low(g_task[t]);
    for (unsigned w = 0; w < kx::kGuardWords; ++w) check(low[w] == kx::kStackFill, "a stack guard was touched");
    uint32_t unused = 0;
    while (low[unused] == kx::kStackFill) ++unused;
    if (unused < least) least = unused;
  }
  platform::print("stack_words_never_used_min", least);
}

void prvCtrl(void *) {
  Rng r = stream(kCtrl);
  g_heap_level = xPortGetFreeHeapSize();
  g_heap_min = g_heap_level;
  platform::tick_started();
  g_rng_a = stream(100);
  g_rng_noise = stream(101);
  g_rng_b = stream(102);
  g_period_a = kPeriodAMin + r.below(kPeriodASpan);
  g_period_noise = kPeriodNoiseMin + r.below(kPeriodNoiseSpan);
  platform::print("period_a_cycles", g_period_a);
  platform::print("period_noise_cycles", g_period_noise);
  const TickType_t t0 = xTaskGetTickCount();
  platform::print("first_tick", t0);
  platform::start_sources(g_period_a, g_period_noise);

  uint32_t seen[kTasks] = {};
  TickType_t next_progress = t0 + kProgressWindow;
  TickType_t last = t0;
  while (xTaskGetTickCount() - t0 < g_settings.ticks) {
    const TickType_t period = 1 + r.below(4);
    check(xTaskDelayUntil(&last, period) == pdTRUE, "the most urgent task's delay-until did not block");
    check(xTaskGetTickCount() == last, "the most urgent task did not wake on its tick");
    g_ops[kCtrl] = g_ops[kCtrl] + 1;
    check_mutex_holders();
    check_takes(g_takes_a, gives_a(), "semaphore A taken more often than given");
    check(g_notified_a <= notify_a() && g_notified_b <= notify_b(), "more notifications taken than given");
    if (static_cast<int32_t>(xTaskGetTickCount() - next_progress) >= 0) {
      for (unsigned t = 1; t < kTasks; ++t) {
        if (g_ops[t] == seen[t]) {
          char what[64];
          char *p = what;
          append(p, what + sizeof what, pcTaskGetName(g_task[t]));
          append(p, what + sizeof what, " made no kernel call in a window of ");
          append(p, what + sizeof what, kProgressWindow);
          append(p, what + sizeof what, " ticks");
          failed(what);
        }
        seen[t] = g_ops[t];
      }
      next_progress += kProgressWindow;
    }
  }

  // Everyone who gives or sends stops; then the ends of the interrupt producers.
  platform::stop_sources();
  const TickType_t t_stop = xTaskGetTickCount();
  g_phase = kStopGiving;
  wait_parked(worker, "the tasks that give and send did not stop");
  const uint32_t end_a = kEndMark | q1_item(kQ1IsrA, g_q1_sent[kQ1IsrA]);
  const uint32_t end_b = kEndMark | q1_item(kQ1IsrB, g_q1_sent[kQ1IsrB]);
  check(xQueueSend(g_q1, &end_a, portMAX_DELAY) == pdPASS && xQueueSend(g_q1, &end_b, portMAX_DELAY) == pdPASS,
        "end marker");
  const Item2 end2 = q2_item(kEndMark | kQ2IsrB, g_q2_sent[kQ2IsrB], xTaskGetTickCount());
  check(xQueueSend(g_q2, &end2, portMAX_DELAY) == pdPASS, "end marker");
  if (Buffer *b = g_isr_buffer) {
    b->state = kInFree;
    check(xQueueSend(g_pool, &b, 0) == pdPASS, "the pool had no room for its own buffer");
    g_isr_buffer = nullptr;
  }

  // The takers drain what is left; a give each wakes those in an endless wait.
  g_phase = kDrain;
  if (xSemaphoreGive(g_sem_a) == pdPASS) g_ctrl_gives_a = g_ctrl_gives_a + 1;
  if (xSemaphoreGive(g_sem_b) == pdPASS) g_ctrl_gives_b = g_ctrl_gives_b + 1;
  if (xSemaphoreGive(g_sem_c) == pdPASS) g_ctrl_gives_c = g_ctrl_gives_c + 1;
  g_notify_a_by_ctrl = g_notify_a_by_ctrl + 1;
  xTaskNotifyGive(g_task[kNotA]);
  g_notify_b_by_ctrl = g_notify_b_by_ctrl + 1;
  xTaskNotifyGive(g_task[kNotB]);
  wait_parked([](unsigned t) { return !worker(t); }, "the takers did not drain and stop");

  // Totals.
  check(g_takes_a == gives_a(), "a give of semaphore A was never taken");
  check(g_takes_b == gives_b(), "a give of semaphore B was never taken");
  check(g_takes_c == gives_c(), "a give of semaphore C was never taken");
  check(g_notified_a == notify_a(), "a notification of notA was lost");
  check(g_notified_b == notify_b(), "a notification of notB was lost");
  check(uxQueueMessagesWaiting(g_q1) == 0 && uxQueueMessagesWaiting(g_q2) == 0, "items left in a queue");
  check(g_q1_received == g_q1_sent[0] + g_q1_sent[1] + g_q1_sent[2] + g_q1_sent[3], "queue 1 lost items");
  check(g_q2_received == g_q2_sent[0] + g_q2_sent[1], "queue 2 lost items");
  check(uxQueueMessagesWaiting(g_filled) == 0 && g_ptr_received == g_ptr_sent[0] + g_ptr_sent[1],
        "buffers sent were not received");
  check(uxQueueMessagesWaiting(g_pool) == kBuffers, "the pool did not get every buffer back");
  Buffer *back[kBuffers];
  for (Buffer *&b : back) check(xQueueReceive(g_pool, &b, 0) == pdPASS, "pool");
  for (unsigned i = 0; i < kBuffers; ++i) {
    check(back[i]->state == kInFree, "a buffer in the pool was not given back");
    for (unsigned j = 0; j < i; ++j) check(back[i] != back[j], "a buffer was in the pool twice");
  }
  for (Buffer *b : back) xQueueSend(g_pool, &b, 0);
  for (AutoTimer &a : g_auto) check(xTimerStop(a.handle, portMAX_DELAY) == pdPASS, "a timer stop was refused");
  vTaskDelay(kTimerSlack + 1);
  for (AutoTimer &a : g_auto)
    check(a.fired + 1 + kTimerSlack >= (t_stop - a.start) / a.period, "an auto-reload timer stopped firing");
  check(xPortGetFreeHeapSize() == g_heap_level, "the heap's free bytes did not come back to their level");
  check_stacks();

  uint32_t ops = 0;
  for (uint32_t n : g_ops) ops += n;
  uint32_t isr_ops = 0;
  for (uint32_t n : g_isr_ops) isr_ops += n;
  uint32_t timer_fires = 0;
  for (const AutoTimer &a : g_auto) timer_fires += a.fired;
  platform::print("ticks", xTaskGetTickCount() - t0);
  platform::print("kernel_calls", ops + isr_ops);
  platform::print("kernel_calls_from_tasks", ops);
  platform::print("kernel_calls_from_interrupts", isr_ops);
  platform::print("queue1_items", g_q1_received);
  platform::print("queue2_items", g_q2_received);
  platform::print("queue_sends_refused_in_interrupts", g_q1_refused + g_q2_refused);
  platform::print("buffers_passed", g_ptr_received);
  platform::print("semaphore_gives", gives_a() + gives_b() + gives_c());
  platform::print("notifications", notify_a() + notify_b());
  platform::print("mutex_takes_low", g_mutex_takes);
  platform::print("mutex_sleeps_holding_low", g_mutex_sleeps);
  platform::print("mutex_timeouts_low", g_mutex_timeouts);
  platform::print("timer_expiries", timer_fires);
  platform::print("timer_late_ticks_max", g_timer_late_max);
  platform::print("one_shots", g_oneshots);
  platform::print("one_shots_stopped", g_oneshot_stops);
  platform::print("churn_timer_expiries", g_churn_timer_fires);
  platform::print("heap_blocks", g_heap_blocks);
  platform::print("heap_cycles", g_heap_cycles);
  platform::print("heap_free_min", static_cast<uint32_t>(g_heap_min));
  platform::print("noise_interrupts", g_noise_count);
  platform::pass();
}

struct TaskSpec {
  const char *name;
  UBaseType_t priority;
  TaskFunction_t code;
};

}  // namespace

void run(const Settings &settings) {
  g_settings = settings;
  platform::print("seed", settings.seed);
  platform::print("ticks_asked", settings.ticks);

  const TaskSpec tasks[kTasks] = {
      {"ctrl", 9, prvCtrl},   {"delay", 8, prvDelay},    {"semA", 7, prvSemA}, {"notA", 7, prvNotA},
      {"cons2", 6, prvCons2}, {"mutH", 5, prvMutexUser}, {"busy", 4, prvBusy}, {"mutM", 2, prvMutexUser},
      {"prod1", 2, prvProd1}, {"cons1", 2, prvCons1},    {"ptrP", 2, prvPtrP}, {"mutL", 1, prvMutexUser},
      {"prod3", 1, prvProd3}, {"ptrC", 1, prvPtrC},      {"notB", 1, prvNotB}, {"semBC", 1, prvSemBC},
      {"churn", 1, prvChurn},
  };
  g_q1 = xQueueCreate(4, sizeof(uint32_t));
  g_q2 = xQueueCreate(3, sizeof(Item2));
  g_pool = xQueueCreate(kBuffers, sizeof(Buffer *));
  g_filled = xQueueCreate(3, sizeof(Buffer *));
  g_sem_a = xSemaphoreCreateBinary();
  g_sem_b = xSemaphoreCreateBinary();
  g_sem_c = xSemaphoreCreateBinary();
  g_mutex[0] = xSemaphoreCreateMutex();
  g_mutex[1] = xSemaphoreCreateMutex();
  check(g_q1 && g_q2 && g_pool && g_filled && g_sem_a && g_sem_b && g_sem_c && g_mutex[0] && g_mutex[1],
        "could not create the queues");
  for (Buffer *&b : g_buffers) {
    b = static_cast<Buffer *>(pvPortMalloc(sizeof(Buffer)));
    check(b != nullptr, "could not allocate the buffers");
    b->state = kInFree;
    check(xQueueSend(g_pool, &b, 0) == pdPASS, "pool");
  }
  for (unsigned i = 0; i < 5; ++i) {
    g_auto[i].handle =
        xTimerCreate("auto", g_auto[i].period, pdTRUE, reinterpret_cast<void *>(uintptr_t{i}), auto_callback);
    check(g_auto[i].handle != nullptr, "could not create the timers");
    g_auto[i].start = xTaskGetTickCount();
    check(xTimerStart(g_auto[i].handle, 0) == pdPASS, "timer start");
  }
  g_oneshot = xTimerCreate("oneshot", 1, pdFALSE, nullptr, oneshot_callback);
  check(g_oneshot != nullptr, "could not create the timers");
  for (unsigned t = 0; t < kTasks; ++t) {
    g_base[t] = tasks[t].priority;
    check(xTaskCreate(tasks[t].code, tasks[t].name, 256, reinterpret_cast<void *>(uintptr_t{t}), tasks[t].priority,
                      &g_task[t]) == pdPASS,
          "could not create the tasks");
  }
  vTaskStartScheduler();
  failed("the scheduler did not start");
}

}  // namespace soak
