// Each accepted press of SW1 (PJ0) or SW2 (PJ1) notifies the task "LED",
// which inverts LED bit 0 (PN1) and reports it. The handler ignores edges
// within 200 ticks of the previous port J interrupt.
#include "notify_task.h"

#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "driverlib/gpio.h"
#include "driverlib/interrupt.h"
#include "frame/irq_priority.h"
#include "utils/uartstdio.h"

TaskHandle_t xTaskLEDOnHandle;
// Tick count at the last port J interrupt, for the bounce filter.
volatile uint32_t g_ui32TimeStamp;

static void prvConfigureLED(void) {
  LEDWrite(LED_1, LED_1);
  UARTprintf("Press either SW1 or SW2 to toggle the LED.\n");
}

static void prvConfigureButton(void) {
  ButtonsInit();
  GPIOIntTypeSet(BUTTONS_GPIO_BASE, ALL_BUTTONS, GPIO_FALLING_EDGE);  // a press
  GPIOIntEnable(BUTTONS_GPIO_BASE, ALL_BUTTONS);
  IntPrioritySet(BUTTONS_INT, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(BUTTONS_INT);
  IntMasterEnable();
}

static void prvTaskLed(void *pvParameters) {
  (void)pvParameters;
  uint32_t ui32LEDState;
  for (;;) {
    // Two or more presses merged into one wake-up toggle nothing.
    if (ulTaskGenericNotifyTake(0, 1, portMAX_DELAY) != 1) continue;
    LEDRead(&ui32LEDState);
    LEDWrite(LED_1, ui32LEDState ^ LED_1);
    if (ui32LEDState == 0)
      UARTprintf("LED ON\n");
    else
      UARTprintf("LED OFF\n");
  }
}

void vBlinkyTask(void) {
  prvConfigureLED();
  prvConfigureButton();
  xTaskCreate(prvTaskLed, "LED", 200, NULL, 1, &xTaskLEDOnHandle);
}

extern "C" void xButtonsHandler(void) {
  BaseType_t xLEDTaskWoken = pdFALSE;
  const uint32_t ui32Status = GPIOIntStatus(BUTTONS_GPIO_BASE, true);
  GPIOIntClear(BUTTONS_GPIO_BASE, ui32Status);
  // The interrupt is on before the task exists: a press taken in between
  // has nobody to notify and is dropped.
  if (xTaskGetTickCount() - g_ui32TimeStamp > 200 && xTaskLEDOnHandle != NULL) {
    vTaskGenericNotifyGiveFromISR(xTaskLEDOnHandle, 0, &xLEDTaskWoken);
    portYIELD_FROM_ISR(xLEDTaskWoken);
  }
  g_ui32TimeStamp = xTaskGetTickCount();
}
