// "TX" posts 100 to a one-place queue every 1000 ms times the speed factor;
// "Rx" lights LED bit 1 (PN0) and darkens LED bit 0 (PN1) for 500 ms times
// the factor, then the other way round. The button handler only scales the
// factor: SW1 (PJ0) by 0.9, SW2 (PJ1) by 1.1, ignoring edges within 200
// ticks of the previous port J interrupt.
#include "blinky_task.h"

#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "driverlib/gpio.h"
#include "driverlib/interrupt.h"
#include "kernel/kernel.h"

// Scales every delay of the example; written only by the handler.
volatile float g_fSpeed = 1.0f;
// Tick count at the last port J interrupt, for the bounce filter.
volatile uint32_t g_ui32TimeStamp;

static QueueHandle_t xQueue;

// Ticks of a delay, truncated toward zero; saturates as the FPU's
// conversion does (0 below 0, 0xFFFFFFFF above), on the host too.
static TickType_t prvTicks(float fDelay) {
  if (!(fDelay > 0.0f)) return 0;
  if (fDelay >= 4294967296.0f) return 0xFFFFFFFF;
  return static_cast<TickType_t>(fDelay);
}

static void prvConfigureButton(void) {
  ButtonsInit();
  GPIOIntTypeSet(BUTTONS_GPIO_BASE, ALL_BUTTONS, GPIO_FALLING_EDGE);  // a press
  GPIOIntEnable(BUTTONS_GPIO_BASE, ALL_BUTTONS);
  // No priority set: the handler calls no from-interrupt kernel service.
  IntEnable(BUTTONS_INT);
  IntMasterEnable();
}

static void prvQueueSendTask(void *pvParameters) {
  (void)pvParameters;
  const uint32_t ulValueToSend = 100;
  TickType_t xNextWakeTime = xTaskGetTickCount();
  for (;;) {
    xTaskDelayUntil(&xNextWakeTime, prvTicks(1000.0f * g_fSpeed));
    xQueueGenericSend(xQueue, &ulValueToSend, 0, 0);
  }
}

static void prvQueueReceiveTask(void *pvParameters) {
  (void)pvParameters;
  static const TickType_t xShortBlock = 500;  // base length of a flash
  uint32_t ulReceivedValue = 0;
  for (;;) {
    xQueueReceive(xQueue, &ulReceivedValue, portMAX_DELAY);
    if (ulReceivedValue == 100) {
      GPIOPinWrite(GPIO_PORTN_BASE, GPIO_PIN_0 | GPIO_PIN_1, GPIO_PIN_0);  // PN0 lit, PN1 dark
      vTaskDelay(prvTicks(static_cast<float>(xShortBlock) * g_fSpeed));
      GPIOPinWrite(GPIO_PORTN_BASE, GPIO_PIN_0 | GPIO_PIN_1, GPIO_PIN_1);  // PN0 dark, PN1 lit
      ulReceivedValue = 0;
    }
  }
}

void vBlinkyTask(void) {
  prvConfigureButton();
  xQueue = xQueueGenericCreate(1, 4, 0);
  if (xQueue != NULL) {
    xTaskCreate(prvQueueReceiveTask, "Rx", 200, reinterpret_cast<void *>(0x22), 2, NULL);
    xTaskCreate(prvQueueSendTask, "TX", 200, reinterpret_cast<void *>(0x1111), 1, NULL);
  }
}

extern "C" void xButtonsHandler(void) {
  const uint32_t ui32Status = GPIOIntStatus(BUTTONS_GPIO_BASE, true);
  GPIOIntClear(BUTTONS_GPIO_BASE, ui32Status);
  if (xTaskGetTickCount() - g_ui32TimeStamp > 200) {
    // The product in double precision, stored rounded to single.
    if (ui32Status & BUTTON_SW1)
      g_fSpeed = static_cast<float>(g_fSpeed * 0.9);
    else if (ui32Status & BUTTON_SW2)
      g_fSpeed = static_cast<float>(g_fSpeed * 1.1);
  }
  g_ui32TimeStamp = xTaskGetTickCount();
}
