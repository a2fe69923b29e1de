/*
 * vSWTimerTask stores the start results here, and main checks them before starting the scheduler.
 */
#pragma once

#include "kernel/kernel.h"

extern BaseType_t g_xTimer1Started;
extern BaseType_t g_xTimer2Started;
extern BaseType_t g_xTimer3Started;

void vSWTimerTask(void);
