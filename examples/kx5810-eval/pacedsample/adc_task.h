/*
 * Call vADCTask before conversions are triggered, since the handler notifies the task it creates.
 */
#pragma once

#include "kernel/kernel.h"

extern QueueHandle_t xPointerQueue;
extern TaskHandle_t xADCIntTask;

void vADCTask(void);
extern "C" void xADCSeq0Handler(void);
