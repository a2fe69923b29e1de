/*
 * g_fSpeed carries the button handler's changes to the delays of both tasks.
 */
#pragma once

#include <stdint.h>

extern volatile float g_fSpeed;
extern volatile uint32_t g_ui32TimeStamp;

void vBlinkyTask(void);
extern "C" void xButtonsHandler(void);
