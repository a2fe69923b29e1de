/*
 * Set-up called before the scheduler starts; creates no tasks if queue creation fails.
 */
#pragma once

void vAdcTask(void);
