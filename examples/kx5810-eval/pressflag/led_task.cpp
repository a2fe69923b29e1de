// The task "LED" waits on the semaphore and moves the light: SW1 (PJ0) to
// the next LED, SW2 (PJ1) to the previous one. The handler ignores edges
// within 200 ticks of the previous port J interrupt.
#include "led_task.h"

#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "driverlib/gpio.h"
#include "driverlib/interrupt.h"
#include "frame/irq_priority.h"

// Button of the last accepted press: 1 for PJ0, 2 for PJ1.
static volatile uint32_t g_pui32ButtonPressed;
// Tick count at the last port J interrupt, for the bounce filter.
volatile uint32_t g_ui32TimeStamp;

static void prvConfigureLED(void) { LEDWrite(LED_1, LED_1); }

static void prvConfigureButton(void) {
  ButtonsInit();
  GPIOIntTypeSet(BUTTONS_GPIO_BASE, ALL_BUTTONS, GPIO_FALLING_EDGE);  // a press
  GPIOIntEnable(BUTTONS_GPIO_BASE, ALL_BUTTONS);
  IntPrioritySet(BUTTONS_INT, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(BUTTONS_INT);
  IntMasterEnable();
}

static void prvProcessSwitchInputTask(void *pvParameters) {
  (void)pvParameters;
  uint8_t ui8LEDIndex = 0;
  for (;;) {
    if (xQueueSemaphoreTake(xButtonSemaphore, portMAX_DELAY) != pdTRUE) continue;
    if (g_pui32ButtonPressed == 1) {
      ui8LEDIndex = ui8LEDIndex == 3 ? 0 : ui8LEDIndex + 1;
    } else if (g_pui32ButtonPressed == 2) {
      ui8LEDIndex = ui8LEDIndex == 0 ? 3 : ui8LEDIndex - 1;
    }
    LEDWrite(LED_ALL, 0);
    switch (ui8LEDIndex) {
      case 0: LEDWrite(LED_1, LED_1); break;
      case 1: LEDWrite(LED_2, LED_2); break;
      case 2: LEDWrite(LED_3, LED_3); break;
      case 3: LEDWrite(LED_4, LED_4); break;
    }
  }
}

void vLEDTask(void) {
  prvConfigureLED();
  prvConfigureButton();
  xTaskCreate(prvProcessSwitchInputTask, "LED", 200, NULL, 1, NULL);
}

extern "C" void xButtonsHandler(void) {
  BaseType_t xLEDTaskWoken = pdFALSE;
  const uint32_t ui32Status = GPIOIntStatus(BUTTONS_GPIO_BASE, true);
  GPIOIntClear(BUTTONS_GPIO_BASE, ui32Status);
  if (xTaskGetTickCount() - g_ui32TimeStamp > 200) {
    if (ui32Status & BUTTON_SW1)
      g_pui32ButtonPressed = 1;
    else if (ui32Status & BUTTON_SW2)
      g_pui32ButtonPressed = 2;
    xQueueGiveFromISR(xButtonSemaphore, &xLEDTaskWoken);
    portYIELD_FROM_ISR(xLEDTaskWoken);
  }
  g_ui32TimeStamp = xTaskGetTickCount();
}
