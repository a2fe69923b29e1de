// Timer 0 times out once, 500 ms after it is started; its handler notifies
// the task "Timer0A", which prints the tick count it woke at.
#include "timer_task.h"

#include <stdint.h>

#include "driverlib/interrupt.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"
#include "frame/irq_priority.h"
#include "utils/uartstdio.h"

TaskHandle_t xTimerIntTask;

static void prvConfigureHWTimer(void) {
  SysCtlPeripheralEnable(0xF0000400);
  TimerConfigure(0x40030000, 0x21);           // one 32-bit one-shot down-counter
  TimerLoadSet(0x40030000, 0xFF, 60000000);   // 500 ms at 120 MHz
  TimerIntEnable(0x40030000, 0x1);
  IntPrioritySet(35, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(35);
  IntMasterEnable();
}

static void prvTimerIntTask(void *pvParameters) {
  (void)pvParameters;
  for (;;) {
    const uint32_t ulEventsToProcess = ulTaskGenericNotifyTake(0, 1, 0xFFFFFFFF);
    if (ulEventsToProcess != 0) {
      const TickType_t xTimeNow = xTaskGetTickCount();
      UARTprintf("\nOne shot timer interrupt received at %d.", xTimeNow);
    }
  }
}

void vHWTimerTask(void) {
  prvConfigureHWTimer();
  xTaskCreate(prvTimerIntTask, "Timer0A", 200, NULL, 1, &xTimerIntTask);
  // Started last, just before the scheduler: the count and the tick begin
  // almost together.
  TimerEnable(0x40030000, 0xFF);
}

extern "C" void xTimerHandler(void) {
  TimerIntClear(0x40030000, 0x1);
  BaseType_t xHigherPriorityTaskWoken = pdFALSE;
  vTaskGenericNotifyGiveFromISR(xTimerIntTask, 0, &xHigherPriorityTaskWoken);
  portYIELD_FROM_ISR(xHigherPriorityTaskWoken);
}
