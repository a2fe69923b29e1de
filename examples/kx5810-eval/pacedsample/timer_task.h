/*
 * Starts the sampling trigger, so call it after vADCTask has created its tasks.
 */
#pragma once

void vHWTimerTask(void);
