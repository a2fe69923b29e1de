// The timer "PeriodicLEDs": every 500 ms its callback, in the timer service
// task, inverts the four LEDs and says which way they went.
#include "timer_task.h"

#include <stdint.h>

#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "utils/uartstdio.h"

static void prvPeriodicTimer1Callback(TimerHandle_t xTimer) {
  (void)xTimer;
  uint32_t ui32LEDValue;
  LEDRead(&ui32LEDValue);
  LEDWrite(LED_ALL, ui32LEDValue ^ LED_ALL);
  if (ui32LEDValue != 0)
    UARTprintf("LEDs: Off\n");
  else
    UARTprintf("LEDs: On\n");
}

void vSWTimerTask(void) {
  TimerHandle_t xPeriodicTimer1 = xTimerCreate("PeriodicLEDs", 500, 1, NULL, prvPeriodicTimer1Callback);
  if (xPeriodicTimer1 != NULL)
    g_xTimer1Started = xTimerGenericCommand(xPeriodicTimer1, 1, xTaskGetTickCount(), NULL, 0);
  UARTprintf("Periodic FreeRTOS software timer example.\nBlink rate of the LEDs: 1 Hz.\n");
}
