/*
 * vBlinkyTask fills in xTaskLEDOnHandle; until then the handler notifies nobody.
 */
#pragma once

#include <stdint.h>

#include "kernel/kernel.h"

extern TaskHandle_t xTaskLEDOnHandle;
extern volatile uint32_t g_ui32TimeStamp;

void vBlinkyTask(void);
extern "C" void xButtonsHandler(void);
