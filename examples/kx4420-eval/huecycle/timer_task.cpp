// Three auto-reload timers started at the same tick, each inverting one
// colour of the RGB LED: red every 500 ms, blue every 1000 ms, green every
// 2000 ms. The LED shows the colours 0 to 7 in turn, red the lowest bit.
#include "timer_task.h"

#include <stdint.h>

#include "bsp/kx4420-eval/rtos_hw_drivers.h"

static void prvPeriodicTimer1Callback(TimerHandle_t xTimer) {
  (void)xTimer;
  uint32_t ui32LEDValue;
  LEDRead(&ui32LEDValue);
  LEDWrite(LED_RED, ui32LEDValue ^ LED_RED);
}

static void prvPeriodicTimer2Callback(TimerHandle_t xTimer) {
  (void)xTimer;
  uint32_t ui32LEDValue;
  LEDRead(&ui32LEDValue);
  LEDWrite(LED_BLUE, ui32LEDValue ^ LED_BLUE);
}

static void prvPeriodicTimer3Callback(TimerHandle_t xTimer) {
  (void)xTimer;
  uint32_t ui32LEDValue;
  LEDRead(&ui32LEDValue);
  LEDWrite(LED_GREEN, ui32LEDValue ^ LED_GREEN);
}

void vSWTimerTask(void) {
  TimerHandle_t xPeriodicTimer1 = xTimerCreate("PeriodicRed", 500, 1, NULL, prvPeriodicTimer1Callback);
  TimerHandle_t xPeriodicTimer2 = xTimerCreate("PeriodicBlue", 1000, 1, NULL, prvPeriodicTimer2Callback);
  TimerHandle_t xPeriodicTimer3 = xTimerCreate("PeriodicGreen", 2000, 1, NULL, prvPeriodicTimer3Callback);
  if (xPeriodicTimer1 != NULL && xPeriodicTimer2 != NULL && xPeriodicTimer3 != NULL) {
    g_xTimer1Started = xTimerGenericCommand(xPeriodicTimer1, 1, xTaskGetTickCount(), NULL, 0);
    g_xTimer2Started = xTimerGenericCommand(xPeriodicTimer2, 1, xTaskGetTickCount(), NULL, 0);
    g_xTimer3Started = xTimerGenericCommand(xPeriodicTimer3, 1, xTaskGetTickCount(), NULL, 0);
  }
}
