// The kernel soak's shared state (see soak.cpp): what every task, handler
// and the controller read and write, and the small checks they share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernel/kernel.h"
#include "tests/kernel/soak.h"

namespace soak {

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

inline Settings g_settings;
inline volatile uint32_t g_phase = kRunning;
inline TaskHandle_t g_task[kTasks];
inline UBaseType_t g_base[kTasks];
inline volatile bool g_parked[kTasks];
// Kernel calls made by each task and each handler; each counter has one writer.
inline volatile uint32_t g_ops[kTasks];
inline volatile uint32_t g_isr_ops[kSources];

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
inline Rng stream(uint32_t n) {
  uint32_t s = g_settings.seed * 0x9E3779B9u ^ (n + 1) * 0x85EBCA6Bu;
  s ^= s >> 16;
  s *= 0x7FEB352Du;
  s ^= s >> 15;
  return Rng{s != 0 ? s : 1};
}

inline void append(char *&p, char *end, const char *s) {
  while (*s != '\0' && p < end - 1) *p++ = *s++;
  *p = '\0';
}
inline void append(char *&p, char *end, uint32_t v) {
  char digits[11];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0 && p < end - 1) *p++ = digits[--n];
  *p = '\0';
}

[[noreturn]] inline void failed(const char *what) {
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

inline unsigned index_of(TaskHandle_t t) {
  for (unsigned i = 0; i < kTasks; ++i)
    if (g_task[i] == t) return i;
  return kTasks;
}

// Waits drawn from a table; kForever waits without limit.
constexpr TickType_t kForever = portMAX_DELAY;
template <unsigned N>
inline TickType_t draw(Rng &r, const TickType_t (&waits)[N]) {
  return waits[r.below(N)];
}

[[noreturn]] inline void park(unsigned me) {
  g_parked[me] = true;
  for (;;) vTaskDelay(portMAX_DELAY);
}

// ---- semaphores and notifications given by interrupts -------------------------

inline SemaphoreHandle_t g_sem_a, g_sem_b, g_sem_c;
// Successful gives by each giver, and takes.
inline volatile uint32_t g_gives_a, g_gives_b, g_gives_c;
inline volatile uint32_t g_ctrl_gives_a, g_ctrl_gives_b, g_ctrl_gives_c;  // the stop's wake-up gives
inline volatile uint32_t g_takes_a, g_takes_b, g_takes_c;
inline volatile uint32_t g_notify_a_by_a, g_notify_a_by_c, g_notify_a_by_ctrl, g_notified_a;
inline volatile uint32_t g_notify_b_by_b, g_notify_b_by_prod1, g_notify_b_by_ctrl, g_notified_b;

inline uint32_t gives_a() { return g_gives_a + g_ctrl_gives_a; }
inline uint32_t gives_b() { return g_gives_b + g_ctrl_gives_b; }
inline uint32_t gives_c() { return g_gives_c + g_ctrl_gives_c; }
inline uint32_t notify_a() { return g_notify_a_by_a + g_notify_a_by_c + g_notify_a_by_ctrl; }
inline uint32_t notify_b() { return g_notify_b_by_b + g_notify_b_by_prod1 + g_notify_b_by_ctrl; }

// A give wakes the taker, which counts its take when it runs: a give may be
// ahead of the take it ends in, but never more than the semaphore holds plus
// the one handed over.
inline void check_takes(uint32_t takes, uint32_t gives, const char *what) {
  check(takes <= gives && gives - takes <= 2, what);
}

// ---- queue 1: numbered words from four producers ------------------------------

// Item: producer in bits 31:28, its running number in 27:0. An end marker
// has bit 31 set and carries how many items the producer sent.
constexpr unsigned kQ1Producers = 4;  // prod1, prod3, source A, source B
constexpr uint32_t kQ1Prod1 = 0, kQ1Prod3 = 1, kQ1IsrA = 2, kQ1IsrB = 3;
constexpr uint32_t kNumberMask = 0x0FFFFFFFu, kEndMark = 0x80000000u;
inline QueueHandle_t g_q1;
inline uint32_t g_q1_sent[kQ1Producers];  // each entry written by its producer only
inline uint32_t g_q1_received;

inline uint32_t q1_item(uint32_t producer, uint32_t n) { return producer << 28 | (n & kNumberMask); }

// ---- queue 2: 16-byte items from a task and an interrupt ------------------------

struct Item2 {
  uint32_t producer;  // bit 31: end marker, whose number is the count sent
  uint32_t number;
  uint32_t tick;  // when it was sent
  uint32_t check;
};
static_assert(sizeof(Item2) == 16);
constexpr uint32_t kQ2Prod3 = 0, kQ2IsrB = 1, kQ2Producers = 2;
inline QueueHandle_t g_q2;
inline uint32_t g_q2_sent[kQ2Producers];
inline uint32_t g_q2_received;

inline Item2 q2_item(uint32_t producer, uint32_t number, uint32_t tick) {
  return Item2{producer, number, tick, ~(producer * 0x01000193u ^ number * 0x9E3779B1u ^ tick)};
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
inline Buffer *g_buffers[kBuffers];
inline QueueHandle_t g_pool, g_filled;  // free buffers; filled buffers on their way to ptrC
inline uint32_t g_ptr_sent[2];
inline uint32_t g_ptr_received;
inline Buffer *volatile g_isr_buffer;  // the one source A holds between interrupts

inline uint32_t pattern(const Buffer *b, unsigned i) { return b->number * 0x9E3779B1u + i * 0x01000193u + b->source; }

inline void take_from_pool(Buffer *b) {
  check(b->state == kInFree, "a buffer came out of the pool that was not put there");
  b->state = kWithProducer;
}

inline void fill(Buffer *b, uint32_t source, uint32_t number) {
  b->source = source;
  b->number = number;
  for (unsigned i = 0; i < 5; ++i) b->words[i] = pattern(b, i);
}

// ---- mutexes across three priorities --------------------------------------------------

inline SemaphoreHandle_t g_mutex[2];
// Bit per task: about to wait, or waiting, for the mutex. Changed in a
// critical section; every user holds at most one mutex at a time.
inline volatile uint32_t g_waiting[2];
inline volatile uint32_t g_inside[2];  // task index + 1 of the holder by the users' own account
inline volatile uint32_t g_mutex_takes, g_mutex_timeouts, g_mutex_sleeps;

inline void set_waiting(unsigned m, unsigned me, bool on) {
  taskENTER_CRITICAL();
  g_waiting[m] = on ? (g_waiting[m] | 1u << me) : (g_waiting[m] & ~(1u << me));
  taskEXIT_CRITICAL();
}

inline UBaseType_t needed_priority(unsigned holder, unsigned m) {
  UBaseType_t need = g_base[holder];
  for (unsigned w = 0; w < kTasks; ++w)
    if ((g_waiting[m] >> w & 1) != 0 && g_base[w] > need) need = g_base[w];
  return need;
}

// A task waiting for the mutex is blocked on it, or ready and then no more
// urgent than the running holder: either way the holder runs at the highest
// priority of itself and the tasks that flagged themselves as waiting.
inline void check_holder(unsigned me, unsigned m, const char *what) {
  taskENTER_CRITICAL();
  const bool ok = uxTaskPriorityGet(nullptr) == needed_priority(me, m);
  taskEXIT_CRITICAL();
  check(ok, what);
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
inline AutoTimer g_auto[5] = {
    {nullptr, 2, 0, 0}, {nullptr, 3, 0, 0}, {nullptr, 5, 0, 0}, {nullptr, 7, 0, 0}, {nullptr, 11, 0, 0}};
inline volatile TickType_t g_timer_late_max;

inline void check_expiry(TickType_t due, const char *early, const char *late) {
  const TickType_t now = xTaskGetTickCount();
  check(static_cast<int32_t>(now - due) >= 0, early);
  check(now - due <= kTimerSlack, late);
  if (now - due > g_timer_late_max) g_timer_late_max = now - due;
}

// The churn task's one-shot, due at g_oneshot_due: a period after the tick
// its start was asked at.
inline TimerHandle_t g_oneshot;
inline volatile TickType_t g_oneshot_due;
inline volatile uint32_t g_oneshots, g_oneshot_stops, g_churn_timer_fires;

// ---- the heap -------------------------------------------------------------------------------

inline size_t g_heap_level;  // free bytes once everything of the run exists
inline volatile uint32_t g_heap_cycles, g_heap_blocks;
inline volatile size_t g_heap_min;

// ---- interrupts -----------------------------------------------------------------------------

inline Rng g_rng_a, g_rng_noise, g_rng_b;
inline uint32_t g_period_a, g_period_noise;  // this run's base periods
inline volatile uint32_t g_noise_count;
inline volatile uint32_t g_q1_refused, g_q2_refused;

inline uint32_t jitter(Rng &r, uint32_t base) { return base - base / 4 + r.below(base / 2 + 1); }

// The tasks and the timers' callbacks, for run() to create.
void prvSemA(void *);
void prvNotA(void *);
void prvNotB(void *);
void prvSemBC(void *);
void prvCons1(void *);
void prvCons2(void *);
void prvPtrP(void *);
void prvPtrC(void *);
void prvProd1(void *);
void prvProd3(void *);
void prvMutexUser(void *arg);
void prvDelay(void *);
void prvBusy(void *);
void prvChurn(void *);
void auto_callback(TimerHandle_t t);
void oneshot_callback(TimerHandle_t);

}  // namespace soak
