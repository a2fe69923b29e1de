// Every conversion of ADC0 sequence 0 (started by timer 0) interrupts; the
// handler notifies "ADC SS0 Int", which stores the sample in one of two
// buffers of 256 and queues each full buffer to "ADC Data" for its average.
#include "adc_task.h"

#include <stdint.h>

#include "driverlib/adc.h"
#include "driverlib/gpio.h"
#include "driverlib/interrupt.h"
#include "driverlib/sysctl.h"
#include "frame/irq_priority.h"
#include "utils/uartstdio.h"

QueueHandle_t xPointerQueue;
TaskHandle_t xADCIntTask;

static void prvConfigureADC(void) {
  GPIOPinTypeADC(0x40024000, 0x08);  // PE3: analog input 0
  SysCtlPeripheralEnable(0xF0003800);  // ADC0
  while (!SysCtlPeripheralReady(0xF0003800)) {
  }
  ADCIntDisable(0x40038000, 0);
  ADCSequenceDisable(0x40038000, 0);
  ADCSequenceConfigure(0x40038000, 0, 5, 0);         // timer trigger, priority 0
  ADCSequenceStepConfigure(0x40038000, 0, 0, 0x60);  // channel 0, last step, sets the flag
  ADCSequenceEnable(0x40038000, 0);
  ADCIntClear(0x40038000, 0);
  ADCIntEnable(0x40038000, 0);
  IntPrioritySet(30, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(30);
}

static void prvADCIntTask(void *pvParameters) {
  (void)pvParameters;
  uint32_t pui32ADCBuffer1[256] = {};
  uint32_t pui32ADCBuffer2[256] = {};
  uint32_t ui32BufferIndex = 0;
  uint8_t bBufferSelect = 1;
  uint32_t *pui32PointerToData;
  for (;;) {
    const uint32_t ulEventsToProcess = ulTaskGenericNotifyTake(0, 1, 0xFFFFFFFF);
    if (ulEventsToProcess == 0) continue;
    // The FIFO may hold up to eight results (conversions taken while the
    // task was held off): all are read, the oldest fills the one slot.
    uint32_t pui32FIFO[8];
    if (ADCSequenceDataGet(0x40038000, 0, pui32FIFO) > 0) {
      uint32_t *pui32Buffer = bBufferSelect ? pui32ADCBuffer1 : pui32ADCBuffer2;
      pui32Buffer[ui32BufferIndex] = pui32FIFO[0];
    }
    ui32BufferIndex += 1;
    if (ui32BufferIndex == 0x100) {
      ui32BufferIndex = 0;
      pui32PointerToData = bBufferSelect ? pui32ADCBuffer1 : pui32ADCBuffer2;
      bBufferSelect = !bBufferSelect;
      xQueueGenericSend(xPointerQueue, &pui32PointerToData, 0xFFFFFFFF, 0);
    }
  }
}

static void prvADCTask(void *pvParameters) {
  (void)pvParameters;
  uint32_t *pui32ADCBuffer;
  for (;;) {
    const BaseType_t xStatus = xQueueReceive(xPointerQueue, &pui32ADCBuffer, 0xFFFFFFFF);
    if (xStatus != pdPASS) continue;
    uint32_t ui32AverageResult = 0;
    for (uint32_t ui32Count = 0; ui32Count < 256; ++ui32Count) {
      ui32AverageResult += pui32ADCBuffer[ui32Count];
      pui32ADCBuffer[ui32Count] = 0;
    }
    ui32AverageResult = (ui32AverageResult + 128) >> 8;  // rounded half up
    UARTprintf("ADC Result: %4d\rSamples Taken:%4d\r", ui32AverageResult, 256);
  }
}

void vADCTask(void) {
  prvConfigureADC();
  xPointerQueue = xQueueGenericCreate(2, sizeof(uint32_t *), 0);  // one buffer pointer an item
  xTaskCreate(prvADCTask, "ADC Data", 200, NULL, 1, NULL);
  xTaskCreate(prvADCIntTask, "ADC SS0 Int", 712, NULL, 2, &xADCIntTask);
}

extern "C" void xADCSeq0Handler(void) {
  ADCIntClear(0x40038000, 0);
  BaseType_t xADCTaskWoken = pdFALSE;
  vTaskGenericNotifyGiveFromISR(xADCIntTask, 0, &xADCTaskWoken);
  portYIELD_FROM_ISR(xADCTaskWoken);
}
