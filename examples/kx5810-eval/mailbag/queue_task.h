#pragma once

#include <stdint.h>

#include "kernel/kernel.h"

// The record passed: which sender, and the tick count when it was filled.
struct AMessage {
  uint32_t ulMessageID;
  uint32_t ulTimeStamp;
};
static_assert(sizeof(AMessage) == 8);

extern QueueHandle_t xStructQueue;   // 4 copies of an AMessage
extern QueueHandle_t xPointerQueue;  // 4 pointers to a sender's AMessage

void vQueueTask(void);
