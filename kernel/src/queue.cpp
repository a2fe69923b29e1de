// Queues, and the semaphores and mutexes built on them.
//
// Every operation works on the queue inside one critical section: interrupts
// at the kernel ceiling and below wait out an item copy, in exchange for a
// path without scheduler locking. A task that must wait joins the queue's
// waiting list (most urgent first), sleeps, and tries again when woken by a
// give/receive or by its time-out.
#include <string.h>

#include "kernel/heap.h"
#include "kernel/queue.h"
#include "kx_internal.h"

struct kx_queue {
  kx::Link xTasksWaitingToSend;
  kx::Link xTasksWaitingToReceive;
  uint8_t *pcHead;      // storage, uxLength * uxItemSize bytes after this structure
  uint8_t *pcTail;      // one past the storage
  uint8_t *pcWriteTo;   // next free slot
  uint8_t *pcReadFrom;  // oldest item
  kx_task *pxMutexHolder;
  volatile UBaseType_t uxMessagesWaiting;
  UBaseType_t uxLength;
  UBaseType_t uxItemSize;
  uint8_t ucQueueType;
  uint8_t uxQueueNumber;  // free for tracing tools
};

namespace {

struct RegistryEntry {
  const char *pcQueueName;
  QueueHandle_t xHandle;
};
RegistryEntry xQueueRegistry[configQUEUE_REGISTRY_SIZE];

inline void copy_item(uint8_t *dst, const void *src, UBaseType_t size) {
  if (size == sizeof(uint32_t) && ((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src)) & 3) == 0)
    *reinterpret_cast<uint32_t *>(dst) = *static_cast<const uint32_t *>(src);
  else if (size != 0)
    memcpy(dst, src, size);
}

// Stores an item (a semaphore gives its count). True if the giver dropped an
// inherited priority and must yield.
bool copy_in(kx_queue *q, const void *item, BaseType_t pos) {
  const UBaseType_t size = q->uxItemSize;
  if (size == 0) {
    q->uxMessagesWaiting = q->uxMessagesWaiting + 1;
    kx_task *holder = q->pxMutexHolder;
    if (q->ucQueueType == queueQUEUE_TYPE_MUTEX && holder != nullptr) {
      q->pxMutexHolder = nullptr;
      --holder->uxMutexesHeld;
      if (holder == pxCurrentTCB) return kx::disinherit_priority(holder);
    }
    return false;
  }
  if (pos == queueOVERWRITE && q->uxMessagesWaiting == q->uxLength) {
    // Only meant for queues of one item: the item is replaced.
    copy_item(q->pcReadFrom, item, size);
    return false;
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
  q->uxMessagesWaiting = q->uxMessagesWaiting + 1;
  return false;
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
  kx::Wait w = kx::wait_for(xTicksToWait);
  for (;;) {
    kx_port_enter_critical();
    if (xQueue->uxMessagesWaiting < xQueue->uxLength || xCopyPosition == queueOVERWRITE) {
      bool yield = copy_in(xQueue, pvItemToQueue, xCopyPosition);
      if (kx::wake_first(xQueue->xTasksWaitingToReceive)) yield = true;
      if (yield) kx_port_yield();
      kx_port_exit_critical();
      return pdPASS;
    }
    const TickType_t left = kx::scheduler_running() ? kx::wait_remaining(w) : 0;
    if (left == 0) {
      kx_port_exit_critical();
      return errQUEUE_FULL;
    }
    kx::block_current(&xQueue->xTasksWaitingToSend, left);
    kx_port_exit_critical();  // the switch happens here
  }
}

BaseType_t xQueueGenericSendFromISR(QueueHandle_t xQueue, const void *pvItemToQueue,
                                    BaseType_t *pxHigherPriorityTaskWoken, BaseType_t xCopyPosition) {
  kx_port_check_isr("xQueueGenericSendFromISR");
  BaseType_t result = errQUEUE_FULL;
  const uint32_t m = kx_port_mask_from_isr();
  if (xQueue->uxMessagesWaiting < xQueue->uxLength || xCopyPosition == queueOVERWRITE) {
    (void)copy_in(xQueue, pvItemToQueue, xCopyPosition);
    if (kx::wake_first(xQueue->xTasksWaitingToReceive)) kx::woke_from_isr(pxHigherPriorityTaskWoken);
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
    xQueue->uxMessagesWaiting = xQueue->uxMessagesWaiting + 1;
    if (kx::wake_first(xQueue->xTasksWaitingToReceive)) kx::woke_from_isr(pxHigherPriorityTaskWoken);
    result = pdPASS;
  }
  kx_port_unmask_from_isr(m);
  return result;
}

BaseType_t xQueueReceive(QueueHandle_t xQueue, void *pvBuffer, TickType_t xTicksToWait) {
  kx::Wait w = kx::wait_for(xTicksToWait);
  return kx::queue_receive(xQueue, pvBuffer, w);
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
  kx::Wait w = kx::wait_for(xTicksToWait);
  const bool mutex = xQueue->ucQueueType == queueQUEUE_TYPE_MUTEX;
  for (;;) {
    kx_port_enter_critical();
    const UBaseType_t n = xQueue->uxMessagesWaiting;
    if (n > 0) {
      xQueue->uxMessagesWaiting = n - 1;
      kx_task *me = pxCurrentTCB;
      if (mutex && me != nullptr) {  // no task holds it when main takes it before any task exists
        xQueue->pxMutexHolder = me;
        ++me->uxMutexesHeld;
      }
      if (kx::wake_first(xQueue->xTasksWaitingToSend)) kx_port_yield();
      kx_port_exit_critical();
      return pdPASS;
    }
    const bool blocked_before = w.started;
    const TickType_t left = kx::scheduler_running() ? kx::wait_remaining(w) : 0;
    if (left == 0) {
      if (mutex && blocked_before) kx::disinherit_after_timeout(xQueue->pxMutexHolder, xQueue->xTasksWaitingToReceive);
      kx_port_exit_critical();
      return errQUEUE_EMPTY;
    }
    if (mutex) kx::inherit_priority(xQueue->pxMutexHolder);
    kx::block_current(&xQueue->xTasksWaitingToReceive, left);
    kx_port_exit_critical();  // the switch happens here
  }
}

UBaseType_t uxQueueMessagesWaiting(QueueHandle_t xQueue) { return xQueue->uxMessagesWaiting; }

UBaseType_t uxQueueSpacesAvailable(QueueHandle_t xQueue) {
  kx_port_enter_critical();
  const UBaseType_t n = xQueue->uxLength - xQueue->uxMessagesWaiting;
  kx_port_exit_critical();
  return n;
}

TaskHandle_t xQueueGetMutexHolder(QueueHandle_t xSemaphore) { return xSemaphore->pxMutexHolder; }
uint8_t ucQueueGetQueueType(QueueHandle_t xQueue) { return xQueue->ucQueueType; }
UBaseType_t uxQueueGetQueueNumber(QueueHandle_t xQueue) { return xQueue->uxQueueNumber; }

void vQueueAddToRegistry(QueueHandle_t xQueue, const char *pcQueueName) {
  if (pcQueueName == nullptr) return;
  kx_port_enter_critical();
  for (RegistryEntry &e : xQueueRegistry) {
    if (e.pcQueueName == nullptr) {
      e.pcQueueName = pcQueueName;
      e.xHandle = xQueue;
      break;
    }
  }
  kx_port_exit_critical();
}

void vQueueUnregisterQueue(QueueHandle_t xQueue) {
  kx_port_enter_critical();
  for (RegistryEntry &e : xQueueRegistry) {
    if (e.xHandle == xQueue) e = RegistryEntry{nullptr, nullptr};
  }
  kx_port_exit_critical();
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
  for (;;) {
    kx_port_enter_critical();
    if (q->uxMessagesWaiting > 0) {
      copy_out(q, buffer);
      if (wake_first(q->xTasksWaitingToSend)) kx_port_yield();
      kx_port_exit_critical();
      return pdPASS;
    }
    const TickType_t left = scheduler_running() ? wait_remaining(w) : 0;
    if (left == 0) {
      kx_port_exit_critical();
      return errQUEUE_EMPTY;
    }
    block_current(&q->xTasksWaitingToReceive, left);
    kx_port_exit_critical();  // the switch happens here
  }
}

}  // namespace kx
