// Timer 0 times out once, 500 ms after it is started; its handler notifies
// the task "Timer0A", which prints the tick count it woke at.
#include "timer_task.h"

#include <stdint.h>

#include "driverlib/interrupt.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"
#include "frame/irq_priority.h"
#include "regs/memmap.h"
#include "utils/uartstdio.h"

TaskHandle_t xTimerIntTask;

static void prvConfigureHWTimer(void) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_ONE_SHOT);  // one 32-bit one-shot down-counter
  TimerLoadSet(TIMER0_BASE, TIMER_A, 60000000);     // 500 ms at 120 MHz
  TimerIntEnable(TIMER0_BASE, TIMER_TIMA_TIMEOUT);
  IntPrioritySet(INT_TIMER0A, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(INT_TIMER0A);
  IntMasterEnable();
}

static void prvTimerIntTask(void *pvParameters) {
  (void)pvParameters;
  for (;;) {
    const uint32_t ulEventsToProcess = ulTaskGenericNotifyTake(0, 1, portMAX_DELAY);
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
  TimerEnable(TIMER0_BASE, TIMER_A);
}

extern "C" void xTimerHandler(void) {
  TimerIntClear(TIMER0_BASE, TIMER_TIMA_TIMEOUT);
  BaseType_t xHigherPriorityTaskWoken = pdFALSE;
  vTaskGenericNotifyGiveFromISR(xTimerIntTask, 0, &xHigherPriorityTaskWoken);
  portYIELD_FROM_ISR(xHigherPriorityTaskWoken);
}
