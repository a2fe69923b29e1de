/*
 * vSWTimerTask leaves g_xTimer1Started untouched if the timer cannot be created.
 */
#pragma once

#include "kernel/kernel.h"

extern BaseType_t g_xTimer1Started;

void vSWTimerTask(void);
