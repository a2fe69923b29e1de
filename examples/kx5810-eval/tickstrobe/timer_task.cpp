// Timer 0 times out every 200 ms; its handler notifies the task "Timer0A",
// which inverts LED bit 1 once per wake-up.
#include "timer_task.h"

#include <stdint.h>

#include "driverlib/interrupt.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"
#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "frame/irq_priority.h"
#include "utils/uartstdio.h"

TaskHandle_t xTimerIntTask;

static void prvConfigureLED(void) { LEDWrite(0x2, 0x2); }

static void prvConfigureHWTimer(void) {
  SysCtlPeripheralEnable(0xF0000400);
  TimerConfigure(0x40030000, 0x22);             // one 32-bit periodic down-counter
  TimerLoadSet(0x40030000, 0xFF, 24000000);     // 200 ms at 120 MHz
  TimerIntEnable(0x40030000, 0x1);
  IntPrioritySet(35, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(35);
  IntMasterEnable();
}

static void prvTimerIntTask(void *pvParameters) {
  (void)pvParameters;
  uint8_t bLEDon = 1;
  for (;;) {
    const uint32_t ulEventsToProcess = ulTaskGenericNotifyTake(0, 1, 0xFFFFFFFF);
    if (ulEventsToProcess == 0) continue;
    // Several time-outs merged into one wake-up still invert once.
    bLEDon = !bLEDon;
    LEDWrite(0x2, static_cast<uint32_t>(bLEDon) << 1);
  }
}

void vHWTimerTask(void) {
  prvConfigureLED();
  prvConfigureHWTimer();
  xTaskCreate(prvTimerIntTask, "Timer0A", 200, NULL, 1, &xTimerIntTask);
  TimerEnable(0x40030000, 0xFF);
  UARTprintf("Periodic timer example.\nLED Blink Rate: 5 Hz.\n");
}

extern "C" void xTimerHandler(void) {
  TimerIntClear(0x40030000, 0x1);
  BaseType_t xHigherPriorityTaskWoken = pdFALSE;
  vTaskGenericNotifyGiveFromISR(xTimerIntTask, 0, &xHigherPriorityTaskWoken);
  portYIELD_FROM_ISR(xHigherPriorityTaskWoken);
}
