/*
 * Set-up creates the task before enabling the timer, so xTimerHandler finds xTimerIntTask set.
 */
#pragma once

#include "kernel/kernel.h"

extern TaskHandle_t xTimerIntTask;

void vHWTimerTask(void);
extern "C" void xTimerHandler(void);
