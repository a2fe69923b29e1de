// The timer "OneShot": 500 ms after its start its callback, in the timer
// service task, prints the tick count it ran at; then it stays dormant.
#include "timer_task.h"

#include "utils/uartstdio.h"

static void prvOneShotTimerCallback(TimerHandle_t xTimer) {
  (void)xTimer;
  TickType_t xTimeNow = xTaskGetTickCount();
  UARTprintf("\nOne shot timer callback triggered after %d milliseconds.", xTimeNow);
}

void vSWTimerTask(void) {
  TimerHandle_t xOneShotTimer = xTimerCreate("OneShot", 500, 0, NULL, prvOneShotTimerCallback);
  if (xOneShotTimer != NULL) g_xTimer1Started = xTimerGenericCommand(xOneShotTimer, 1, xTaskGetTickCount(), NULL, 0);
}
