// Four auto-reload timers started at the same tick, each inverting one LED:
// LED bit 3 every 500 ms, bit 2 every 1000 ms, bit 1 every 2000 ms, bit 0
// every 4000 ms. Together the LEDs count up by one every 500 ms.
#include "timer_task.h"

#include <stdint.h>

#include "bsp/kx5810-eval/rtos_hw_drivers.h"

// The timer service task runs callbacks one after another, so this read and write cannot
// interleave with those of the other three.
static void prvPeriodicTimer1Callback(TimerHandle_t xTimer) {
  (void)xTimer;
  uint32_t ui32LEDValue;
  LEDRead(&ui32LEDValue);
  LEDWrite(LED_4, ui32LEDValue ^ LED_4);
}

static void prvPeriodicTimer2Callback(TimerHandle_t xTimer) {
  (void)xTimer;
  uint32_t ui32LEDValue;
  LEDRead(&ui32LEDValue);
  LEDWrite(LED_3, ui32LEDValue ^ LED_3);
}

static void prvPeriodicTimer3Callback(TimerHandle_t xTimer) {
  (void)xTimer;
  uint32_t ui32LEDValue;
  LEDRead(&ui32LEDValue);
  LEDWrite(LED_2, ui32LEDValue ^ LED_2);
}

static void prvPeriodicTimer4Callback(TimerHandle_t xTimer) {
  (void)xTimer;
  uint32_t ui32LEDValue;
  LEDRead(&ui32LEDValue);
  LEDWrite(LED_1, ui32LEDValue ^ LED_1);
}

void vSWTimerTask(void) {
  // Periods double from timer to timer, which makes LED_4 the lowest digit. From all dark, at 1500
  // ms timer 1 has fired three times and timer 2 once, so LED_4 and LED_3 are lit: 3.
  TimerHandle_t xPeriodicTimer1 = xTimerCreate("PeriodicLED4", 500, 1, NULL, prvPeriodicTimer1Callback);
  TimerHandle_t xPeriodicTimer2 = xTimerCreate("PeriodicLED3", 1000, 1, NULL, prvPeriodicTimer2Callback);
  TimerHandle_t xPeriodicTimer3 = xTimerCreate("PeriodicLED2", 2000, 1, NULL, prvPeriodicTimer3Callback);
  TimerHandle_t xPeriodicTimer4 = xTimerCreate("PeriodicLED1", 4000, 1, NULL, prvPeriodicTimer4Callback);
  // Nothing starts unless all four exist; otherwise the results stay zero and main does not start
  // the scheduler.
  if (xPeriodicTimer1 != NULL && xPeriodicTimer2 != NULL && xPeriodicTimer3 != NULL && xPeriodicTimer4 != NULL) {
    // Command 1 queues a start without waiting for room; the timer service task acts on it once
    // the scheduler runs.
    g_xTimer1Started = xTimerGenericCommand(xPeriodicTimer1, 1, xTaskGetTickCount(), NULL, 0);
    g_xTimer2Started = xTimerGenericCommand(xPeriodicTimer2, 1, xTaskGetTickCount(), NULL, 0);
    g_xTimer3Started = xTimerGenericCommand(xPeriodicTimer3, 1, xTaskGetTickCount(), NULL, 0);
    g_xTimer4Started = xTimerGenericCommand(xPeriodicTimer4, 1, xTaskGetTickCount(), NULL, 0);
  }
}
