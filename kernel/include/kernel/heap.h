// The kernel heap: a best-fit allocator over ucHeap.
#pragma once

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

extern uint8_t ucHeap[configTOTAL_HEAP_SIZE];

void *pvPortMalloc(size_t xWantedSize);
void vPortFree(void *pv);
size_t xPortGetFreeHeapSize(void);

#ifdef __cplusplus
}
#endif
