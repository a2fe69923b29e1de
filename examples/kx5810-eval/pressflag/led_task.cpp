// The task "LED" waits on the semaphore and moves the light: SW1 (PJ0) to
// the next LED, SW2 (PJ1) to the previous one. The handler ignores edges
// within 200 ticks of the previous port J interrupt.
#include "led_task.h"

#include "driverlib/gpio.h"
#include "driverlib/interrupt.h"
#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "frame/irq_priority.h"

// Button of the last accepted press: 1 for PJ0, 2 for PJ1.
static volatile uint32_t g_pui32ButtonPressed;
// Tick count at the last port J interrupt, for the bounce filter.
volatile uint32_t g_ui32TimeStamp;

static void prvConfigureLED(void) { LEDWrite(0x1, 0x1); }

static void prvConfigureButton(void) {
  ButtonsInit();
  GPIOIntTypeSet(0x4003D000, 0x03, 0);  // falling edges: a press
  GPIOIntEnable(0x4003D000, 0x03);
  IntPrioritySet(67, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(67);
  IntMasterEnable();
}

static void prvProcessSwitchInputTask(void *pvParameters) {
  (void)pvParameters;
  uint8_t ui8LEDIndex = 0;
  for (;;) {
    if (xQueueSemaphoreTake(xButtonSemaphore, 0xFFFFFFFF) != pdTRUE) continue;
    if (g_pui32ButtonPressed == 1) {
      ui8LEDIndex = ui8LEDIndex == 3 ? 0 : ui8LEDIndex + 1;
    } else if (g_pui32ButtonPressed == 2) {
      ui8LEDIndex = ui8LEDIndex == 0 ? 3 : ui8LEDIndex - 1;
    }
    LEDWrite(0xF, 0x0);
    switch (ui8LEDIndex) {
      case 0: LEDWrite(0x1, 0x1); break;
      case 1: LEDWrite(0x2, 0x2); break;
      case 2: LEDWrite(0x4, 0x4); break;
      case 3: LEDWrite(0x8, 0x8); break;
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
  const uint32_t ui32Status = GPIOIntStatus(0x4003D000, true);
  GPIOIntClear(0x4003D000, ui32Status);
  if (xTaskGetTickCount() - g_ui32TimeStamp > 200) {
    if (ui32Status & 0x1)
      g_pui32ButtonPressed = 1;
    else if (ui32Status & 0x2)
      g_pui32ButtonPressed = 2;
    xQueueGiveFromISR(xButtonSemaphore, &xLEDTaskWoken);
    portYIELD_FROM_ISR(xLEDTaskWoken);
  }
  g_ui32TimeStamp = xTaskGetTickCount();
}
