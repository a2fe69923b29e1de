// Queues, and the semaphores and mutexes built on them.
//
// Every operation works on the queue inside one critical section: interrupts
// at the kernel ceiling and below wait out an item copy, in exchange for a
// path without scheduler locking. A task that must wait joins the queue's
// waiting list (most urgent first) and sleeps. A give or send that wakes a
// receiver which runs next completes its take for it; any other wake (a
// time-out, a receiver that has to wait its turn, room for a sender) lets
// the woken task try again.
#include <string.h>

#include "kernel/heap.h"
#include "kernel/queue.h"
#include "kx_internal.h"

namespace {

struct RegistryEntry {
  const char *pcQueueName;
  QueueHandle_t xHandle;
};
RegistryEntry xQueueRegistry[configQUEUE_REGISTRY_SIZE];

// Item copies: a word at a time when both ends are word-aligned and the size
// is whole words (the items of the images are), else a byte at a time. For
// items of a few words this is as quick as the library copy, which it keeps
// out of the images.
typedef uint32_t __attribute__((may_alias)) Word;
void copy_item(uint8_t *dst, const void *src, UBaseType_t size) {
  const uint8_t *s = static_cast<const uint8_t *>(src);
  if (((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(s) | size) & 3) == 0) {
    UBaseType_t i = 0;
    do {  // size is not 0: only items are copied
      *reinterpret_cast<Word *>(dst + i) = *reinterpret_cast<const Word *>(s + i);
      i += 4;
    } while (i < size);
  } else {
    for (UBaseType_t i = 0; i < size; ++i) dst[i] = s[i];
  }
}

// A give of a mutex frees it. True if the giver dropped an inherited
// priority and must yield.
bool release_mutex(kx_queue *q) {
  kx_task *holder = q->pxMutexHolder;
  if (holder == nullptr) return false;
  q->pxMutexHolder = nullptr;
  --holder->uxMutexesHeld;
  return holder == kx::current() && kx::disinherit_priority(holder);
}

void take_mutex(kx_queue *q, kx_task *taker) {
  q->pxMutexHolder = taker;
  ++taker->uxMutexesHeld;
}

void copy_out(kx_queue *q, void *buffer) {
  const UBaseType_t size = q->uxItemSize;
  if (size != 0) {
    uint8_t *p = q->pcReadFrom;
    copy_item(static_cast<uint8_t *>(buffer), p, size);
    p += size;
    q->pcReadFrom = p == q->pcTail ? q->pcHead : p;
  }
  q->uxMessagesWaiting = q->uxMessagesWaiting - 1;
}

// Stores an item and counts it (a semaphore only counts its give).
void store(kx_queue *q, const void *item, BaseType_t pos) {
  const UBaseType_t size = q->uxItemSize;
  if (size != 0) {
    if (pos == queueOVERWRITE && q->uxMessagesWaiting == q->uxLength) {
      // Only meant for queues of one item: the item is replaced.
      copy_item(q->pcReadFrom, item, size);
      return;
    }
    if (pos == queueSEND_TO_FRONT) {
      uint8_t *p = q->pcReadFrom == q->pcHead ? q->pcTail : q->pcReadFrom;
      p -= size;
      copy_item(p, item, size);
      q->pcReadFrom = p;
    } else {
      uint8_t *p = q->pcWriteTo;
      copy_item(p, item, size);
      p += size;
      q->pcWriteTo = p == q->pcTail ? q->pcHead : p;
    }
  }
  q->uxMessagesWaiting = q->uxMessagesWaiting + 1;
}

// A send or give that found room and a waiting receiver. The receiver gets
// the item straight away (the take is done for it: the item copied into its
// buffer, a mutex made its own) if the queue is empty and the receiver runs
// next: it would take this item first anyway. Otherwise the item is stored
// and the receiver woken to take it itself. True if the woken task outranks
// the running one.
bool deliver_to_waiter(kx_queue *q, const void *item, BaseType_t pos, bool may_hand_over) {
  kx::Waiter *w = kx::waiter_of(q->xTasksWaitingToReceive.next);
  kx_task *t = w->task;
  const UBaseType_t size = q->uxItemSize;
  if (may_hand_over && q->uxMessagesWaiting == 0 && kx::runs_next(t)) {
    if (size != 0)
      copy_item(static_cast<uint8_t *>(w->buffer), item, size);
    else if (q->ucQueueType == queueQUEUE_TYPE_MUTEX)
      take_mutex(q, t);
    w->handed = true;
    kx::unblock(t);
    return true;  // it outranks every ready task, the running one too
  }
  if (size != 0)
    store(q, item, pos);
  else
    q->uxMessagesWaiting = q->uxMessagesWaiting + 1;
  kx::unblock(t);
  return kx::outranks_current(t);
}

// A send or give that found room. True if a task was woken that outranks
// the running one.
[[gnu::always_inline]] inline bool deliver(kx_queue *q, const void *item, BaseType_t pos, bool may_hand_over) {
  if (kx::list_empty(q->xTasksWaitingToReceive)) {
    if (q->uxItemSize == 0)
      q->uxMessagesWaiting = q->uxMessagesWaiting + 1;  // a semaphore's give only counts
    else
      store(q, item, pos);
    return false;
  }
  return deliver_to_waiter(q, item, pos, may_hand_over);
}

inline bool has_room(const kx_queue *q, BaseType_t pos) {
  return q->uxMessagesWaiting < q->uxLength || pos == queueOVERWRITE;
}

// Under the mask, with room: the send, the mask dropped.
BaseType_t send_now(kx_queue *q, const void *item, BaseType_t pos) {
  bool yield = q->ucQueueType == queueQUEUE_TYPE_MUTEX && release_mutex(q);
  if (deliver(q, item, pos, true)) yield = true;
  if (yield) kx::preempt_current();
  kx_port_exit_kernel();
  return pdPASS;
}

// How a wait that began under the mask ended.
enum class Waited : uint8_t {
  kTimedOut,  // the mask is dropped
  kTryNow,    // woken: still under the mask, try again
  kHanded,    // a give or send completed the take; the mask is dropped
};

// Under the mask: the ticks `w` still allows; 0 once it ran out, or while
// the scheduler does not run.
inline TickType_t ticks_left(kx::Wait &w) { return kx::scheduler_running() ? kx::wait_remaining(w) : 0; }

// Under the mask, with ticks left: joins `waiters` and sleeps. A receiver
// passes where a send may hand its item over.
Waited sleep_on(kx::Link &waiters, TickType_t left, void *buffer) {
  kx::Waiter me;
  me.buffer = buffer;
  me.handed = false;
  kx::block_current(&waiters, &me, left);
  kx_port_exit_kernel();  // the switch happens here
  if (me.handed) {
    kx_port_wait_done();
    return Waited::kHanded;
  }
  kx_port_enter_kernel();
  return Waited::kTryNow;
}

// Under the mask: sleeps on `waiters` for at most the ticks left of `w`.
Waited wait_on(kx::Link &waiters, kx::Wait &w, void *buffer) {
  const TickType_t left = ticks_left(w);
  if (left == 0) {
    kx_port_exit_kernel();
    return Waited::kTimedOut;
  }
  return sleep_on(waiters, left, buffer);
}

// Under the mask, with an item: the receive, the mask dropped.
BaseType_t receive_now(kx_queue *q, void *buffer) {
  copy_out(q, buffer);
  if (kx::wake_first(q->xTasksWaitingToSend)) kx::preempt_current();
  kx_port_exit_kernel();
  return pdPASS;
}

// Under the mask: receives, waiting as long as `w` allows.
BaseType_t receive(kx_queue *q, void *buffer, kx::Wait &w) {
  while (q->uxMessagesWaiting == 0) {
    const Waited r = wait_on(q->xTasksWaitingToReceive, w, buffer);
    if (r != Waited::kTryNow) return r == Waited::kHanded ? pdPASS : errQUEUE_EMPTY;
  }
  return receive_now(q, buffer);
}

kx_queue *create(UBaseType_t length, UBaseType_t item_size, uint8_t type) {
  if (length == 0) return nullptr;
  const size_t storage = static_cast<size_t>(length) * item_size;
  if (item_size != 0 && storage / item_size != length) return nullptr;
  void *mem = pvPortMalloc(sizeof(kx_queue) + storage);
  if (mem == nullptr) return nullptr;
  kx_queue *q = static_cast<kx_queue *>(mem);
  memset(q, 0, sizeof(kx_queue));
  kx::init_event_list(q->xTasksWaitingToSend);
  kx::init_event_list(q->xTasksWaitingToReceive);
  q->pcHead = reinterpret_cast<uint8_t *>(q + 1);
  q->pcTail = q->pcHead + storage;
  q->pcWriteTo = q->pcHead;
  q->pcReadFrom = q->pcHead;
  q->uxLength = length;
  q->uxItemSize = item_size;
  q->ucQueueType = type;
  return q;
}

}  // namespace

extern "C" {

QueueHandle_t xQueueGenericCreate(UBaseType_t uxQueueLength, UBaseType_t uxItemSize, uint8_t ucQueueType) {
  return create(uxQueueLength, uxItemSize, ucQueueType);
}

QueueHandle_t xQueueCreateMutex(uint8_t ucQueueType) {
  kx_queue *q = create(1, 0, ucQueueType);
  if (q != nullptr) q->uxMessagesWaiting = 1;  // free
  return q;
}

QueueHandle_t xQueueCreateCountingSemaphore(UBaseType_t uxMaxCount, UBaseType_t uxInitialCount) {
  if (uxInitialCount > uxMaxCount) return nullptr;
  kx_queue *q = create(uxMaxCount, 0, queueQUEUE_TYPE_COUNTING_SEMAPHORE);
  if (q != nullptr) q->uxMessagesWaiting = uxInitialCount;
  return q;
}

BaseType_t xQueueGenericSend(QueueHandle_t xQueue, const void *pvItemToQueue, TickType_t xTicksToWait,
                             BaseType_t xCopyPosition) {
  kx_port_enter_kernel();
  if (!has_room(xQueue, xCopyPosition)) {
    kx::Wait w = kx::wait_for(xTicksToWait);
    do {
      // A sender is never handed anything: it is woken to try again.
      if (wait_on(xQueue->xTasksWaitingToSend, w, nullptr) != Waited::kTryNow) return errQUEUE_FULL;
    } while (!has_room(xQueue, xCopyPosition));
  }
  return send_now(xQueue, pvItemToQueue, xCopyPosition);
}

BaseType_t xQueueGenericSendFromISR(QueueHandle_t xQueue, const void *pvItemToQueue,
                                    BaseType_t *pxHigherPriorityTaskWoken, BaseType_t xCopyPosition) {
  kx_port_check_isr("xQueueGenericSendFromISR");
  BaseType_t result = errQUEUE_FULL;
  const uint32_t m = kx_port_mask_from_isr();
  if (has_room(xQueue, xCopyPosition)) {
    if (xQueue->ucQueueType == queueQUEUE_TYPE_MUTEX) (void)release_mutex(xQueue);
    // A receiver that runs next is handed the item only if the handler will
    // ask for the switch, which it learns from the woken flag.
    if (deliver(xQueue, pvItemToQueue, xCopyPosition, pxHigherPriorityTaskWoken != nullptr))
      kx::woke_from_isr(pxHigherPriorityTaskWoken);
    result = pdPASS;
  }
  kx_port_unmask_from_isr(m);
  return result;
}

BaseType_t xQueueGiveFromISR(QueueHandle_t xQueue, BaseType_t *pxHigherPriorityTaskWoken) {
  kx_port_check_isr("xQueueGiveFromISR");
  BaseType_t result = errQUEUE_FULL;
  const uint32_t m = kx_port_mask_from_isr();
  if (xQueue->uxMessagesWaiting < xQueue->uxLength) {
    // A give only counts (the queue holds no items).
    if (kx::list_empty(xQueue->xTasksWaitingToReceive))
      xQueue->uxMessagesWaiting = xQueue->uxMessagesWaiting + 1;
    else if (deliver_to_waiter(xQueue, nullptr, queueSEND_TO_BACK, pxHigherPriorityTaskWoken != nullptr))
      kx::woke_from_isr(pxHigherPriorityTaskWoken);
    result = pdPASS;
  }
  kx_port_unmask_from_isr(m);
  return result;
}

BaseType_t xQueueReceive(QueueHandle_t xQueue, void *pvBuffer, TickType_t xTicksToWait) {
  kx_port_enter_kernel();
  kx::Wait w = kx::wait_for(xTicksToWait);
  return receive(xQueue, pvBuffer, w);
}

BaseType_t xQueueReceiveFromISR(QueueHandle_t xQueue, void *pvBuffer, BaseType_t *pxHigherPriorityTaskWoken) {
  kx_port_check_isr("xQueueReceiveFromISR");
  BaseType_t result = errQUEUE_EMPTY;
  const uint32_t m = kx_port_mask_from_isr();
  if (xQueue->uxMessagesWaiting > 0) {
    copy_out(xQueue, pvBuffer);
    if (kx::wake_first(xQueue->xTasksWaitingToSend)) kx::woke_from_isr(pxHigherPriorityTaskWoken);
    result = pdPASS;
  }
  kx_port_unmask_from_isr(m);
  return result;
}

BaseType_t xQueueSemaphoreTake(QueueHandle_t xQueue, TickType_t xTicksToWait) {
  kx_port_enter_kernel();
  if (xQueue->uxMessagesWaiting == 0) {
    kx::Wait w = kx::wait_for(xTicksToWait);
    const bool mutex = xQueue->ucQueueType == queueQUEUE_TYPE_MUTEX;
    do {
      const bool blocked_before = w.started;
      const TickType_t left = ticks_left(w);
      if (left == 0) {
        // The holder keeps only what the remaining waiters need.
        if (mutex && blocked_before)
          kx::disinherit_after_timeout(xQueue->pxMutexHolder, xQueue->xTasksWaitingToReceive);
        kx_port_exit_kernel();
        return errQUEUE_EMPTY;
      }
      if (mutex) kx::inherit_priority(xQueue->pxMutexHolder);
      if (sleep_on(xQueue->xTasksWaitingToReceive, left, nullptr) == Waited::kHanded) return pdPASS;
    } while (xQueue->uxMessagesWaiting == 0);
  }
  xQueue->uxMessagesWaiting = xQueue->uxMessagesWaiting - 1;
  kx_task *me = kx::current();
  // Main may take a mutex before any task exists: then nobody holds it.
  if (xQueue->ucQueueType == queueQUEUE_TYPE_MUTEX && me != nullptr) take_mutex(xQueue, me);
  if (kx::wake_first(xQueue->xTasksWaitingToSend)) kx::preempt_current();
  kx_port_exit_kernel();
  return pdPASS;
}

UBaseType_t uxQueueMessagesWaiting(QueueHandle_t xQueue) { return xQueue->uxMessagesWaiting; }

UBaseType_t uxQueueSpacesAvailable(QueueHandle_t xQueue) {
  kx_port_enter_kernel();
  const UBaseType_t n = xQueue->uxLength - xQueue->uxMessagesWaiting;
  kx_port_exit_kernel();
  return n;
}

TaskHandle_t xQueueGetMutexHolder(QueueHandle_t xSemaphore) { return xSemaphore->pxMutexHolder; }
uint8_t ucQueueGetQueueType(QueueHandle_t xQueue) { return xQueue->ucQueueType; }
UBaseType_t uxQueueGetQueueNumber(QueueHandle_t xQueue) { return xQueue->uxQueueNumber; }

void vQueueAddToRegistry(QueueHandle_t xQueue, const char *pcQueueName) {
  if (pcQueueName == nullptr) return;
  kx_port_enter_kernel();
  for (RegistryEntry &e : xQueueRegistry) {
    if (e.pcQueueName == nullptr) {
      e.pcQueueName = pcQueueName;
      e.xHandle = xQueue;
      break;
    }
  }
  kx_port_exit_kernel();
}

void vQueueUnregisterQueue(QueueHandle_t xQueue) {
  kx_port_enter_kernel();
  for (RegistryEntry &e : xQueueRegistry) {
    if (e.xHandle == xQueue) e = RegistryEntry{nullptr, nullptr};
  }
  kx_port_exit_kernel();
}

const char *pcQueueGetName(QueueHandle_t xQueue) {
  for (const RegistryEntry &e : xQueueRegistry) {
    if (e.xHandle == xQueue) return e.pcQueueName;
  }
  return nullptr;
}

}  // extern "C"

namespace kx {

BaseType_t queue_receive(kx_queue *q, void *buffer, Wait &w) {
  kx_port_enter_kernel();
  return receive(q, buffer, w);
}

}  // namespace kx
