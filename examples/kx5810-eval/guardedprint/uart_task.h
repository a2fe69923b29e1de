/*
 * Sets up the console, its mutex and both printing tasks before the scheduler starts.
 */
#pragma once

void vUARTTask(void);
