/*
 * Create xButtonSemaphore before calling vLEDTask, which enables the interrupt that gives it.
 */
#pragma once

#include <stdint.h>

#include "kernel/kernel.h"

extern SemaphoreHandle_t xButtonSemaphore;
extern volatile uint32_t g_ui32TimeStamp;

void vLEDTask(void);
extern "C" void xButtonsHandler(void);
