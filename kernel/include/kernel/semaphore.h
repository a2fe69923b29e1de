// Binary and counting semaphores and mutexes, as queues without items.
#pragma once

#include "kernel/queue.h"

// A give never waits: when the count is already at its maximum it fails at once with
// errQUEUE_FULL.
#define semGIVE_BLOCK_TIME ((TickType_t)0)

// Created empty, so a take waits until the first give.
#define xSemaphoreCreateBinary() xQueueGenericCreate(1, 0, queueQUEUE_TYPE_BINARY_SEMAPHORE)
#define xSemaphoreCreateMutex() xQueueCreateMutex(queueQUEUE_TYPE_MUTEX)
#define xSemaphoreCreateCounting(uxMaxCount, uxInitialCount) \
  xQueueCreateCountingSemaphore((uxMaxCount), (uxInitialCount))
#define xSemaphoreTake(xSemaphore, xBlockTime) xQueueSemaphoreTake((xSemaphore), (xBlockTime))
// The item pointer is 0 because items have size 0 and only the count changes.
#define xSemaphoreGive(xSemaphore) xQueueGenericSend((xSemaphore), 0, semGIVE_BLOCK_TIME, queueSEND_TO_BACK)
#define xSemaphoreGiveFromISR(xSemaphore, pxHigherPriorityTaskWoken) \
  xQueueGiveFromISR((xSemaphore), (pxHigherPriorityTaskWoken))
#define xSemaphoreTakeFromISR(xSemaphore, pxHigherPriorityTaskWoken) \
  xQueueReceiveFromISR((xSemaphore), 0, (pxHigherPriorityTaskWoken))
#define xSemaphoreGetMutexHolder(xSemaphore) xQueueGetMutexHolder((xSemaphore))
// Each queued message stands for one available count, so this is how many takes would succeed
// without waiting.
#define uxSemaphoreGetCount(xSemaphore) uxQueueMessagesWaiting((xSemaphore))
