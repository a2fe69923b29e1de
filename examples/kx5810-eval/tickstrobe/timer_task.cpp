// Timer 0 times out every 200 ms; its handler notifies the task "Timer0A",
// which inverts LED bit 1 once per wake-up.
#include "timer_task.h"

#include <stdint.h>

#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "driverlib/interrupt.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"
#include "frame/irq_priority.h"
#include "regs/memmap.h"
#include "utils/uartstdio.h"

TaskHandle_t xTimerIntTask;

static void prvConfigureLED(void) { LEDWrite(LED_2, LED_2); }

static void prvConfigureHWTimer(void) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC);  // one 32-bit periodic down-counter
  TimerLoadSet(TIMER0_BASE, TIMER_A, 24000000);     // 200 ms at 120 MHz
  TimerIntEnable(TIMER0_BASE, TIMER_TIMA_TIMEOUT);
  IntPrioritySet(INT_TIMER0A, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(INT_TIMER0A);
  IntMasterEnable();
}

static void prvTimerIntTask(void *pvParameters) {
  (void)pvParameters;
  uint8_t bLEDon = 1;
  for (;;) {
    const uint32_t ulEventsToProcess = ulTaskGenericNotifyTake(0, 1, portMAX_DELAY);
    if (ulEventsToProcess == 0) continue;
    // Several time-outs merged into one wake-up still invert once.
    bLEDon = !bLEDon;
    LEDWrite(LED_2, bLEDon ? LED_2 : 0);
  }
}

void vHWTimerTask(void) {
  prvConfigureLED();
  prvConfigureHWTimer();
  xTaskCreate(prvTimerIntTask, "Timer0A", 200, NULL, 1, &xTimerIntTask);
  TimerEnable(TIMER0_BASE, TIMER_A);
  UARTprintf("Periodic timer example.\nLED Blink Rate: 5 Hz.\n");
}

extern "C" void xTimerHandler(void) {
  TimerIntClear(TIMER0_BASE, TIMER_TIMA_TIMEOUT);
  BaseType_t xHigherPriorityTaskWoken = pdFALSE;
  vTaskGenericNotifyGiveFromISR(xTimerIntTask, 0, &xHigherPriorityTaskWoken);
  portYIELD_FROM_ISR(xHigherPriorityTaskWoken);
}
