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
#include "regs/memmap.h"
#include "utils/uartstdio.h"

QueueHandle_t xPointerQueue;
TaskHandle_t xADCIntTask;

// Sequence 0 of ADC0, one step.
static constexpr uint32_t kSequence = 0;

static void prvConfigureADC(void) {
  GPIOPinTypeADC(GPIO_PORTE_BASE, GPIO_PIN_3);  // PE3: analog input 0
  SysCtlPeripheralEnable(SYSCTL_PERIPH_ADC0);
  while (!SysCtlPeripheralReady(SYSCTL_PERIPH_ADC0)) {
  }
  ADCIntDisable(ADC0_BASE, kSequence);
  ADCSequenceDisable(ADC0_BASE, kSequence);
  ADCSequenceConfigure(ADC0_BASE, kSequence, ADC_TRIGGER_TIMER, 0);  // priority 0
  ADCSequenceStepConfigure(ADC0_BASE, kSequence, 0, ADC_STEP_CH0 | ADC_STEP_IE | ADC_STEP_END);
  ADCSequenceEnable(ADC0_BASE, kSequence);
  ADCIntClear(ADC0_BASE, kSequence);
  ADCIntEnable(ADC0_BASE, kSequence);
  IntPrioritySet(INT_ADC0SS0, kExampleInterruptPriority);  // the handler calls the kernel
  IntEnable(INT_ADC0SS0);
}

static void prvADCIntTask(void *pvParameters) {
  (void)pvParameters;
  uint32_t pui32ADCBuffer1[256] = {};
  uint32_t pui32ADCBuffer2[256] = {};
  uint32_t ui32BufferIndex = 0;
  uint8_t bBufferSelect = 1;
  uint32_t *pui32PointerToData;
  for (;;) {
    const uint32_t ulEventsToProcess = ulTaskGenericNotifyTake(0, 1, portMAX_DELAY);
    if (ulEventsToProcess == 0) continue;
    // The FIFO may hold up to eight results (conversions taken while the
    // task was held off): all are read, the oldest fills the one slot.
    uint32_t pui32FIFO[8];
    if (ADCSequenceDataGet(ADC0_BASE, kSequence, pui32FIFO) > 0) {
      uint32_t *pui32Buffer = bBufferSelect ? pui32ADCBuffer1 : pui32ADCBuffer2;
      pui32Buffer[ui32BufferIndex] = pui32FIFO[0];
    }
    ui32BufferIndex += 1;
    if (ui32BufferIndex == 256) {
      ui32BufferIndex = 0;
      pui32PointerToData = bBufferSelect ? pui32ADCBuffer1 : pui32ADCBuffer2;
      bBufferSelect = !bBufferSelect;
      xQueueGenericSend(xPointerQueue, &pui32PointerToData, portMAX_DELAY, 0);
    }
  }
}

static void prvADCTask(void *pvParameters) {
  (void)pvParameters;
  uint32_t *pui32ADCBuffer;
  for (;;) {
    const BaseType_t xStatus = xQueueReceive(xPointerQueue, &pui32ADCBuffer, portMAX_DELAY);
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
  ADCIntClear(ADC0_BASE, kSequence);
  BaseType_t xADCTaskWoken = pdFALSE;
  vTaskGenericNotifyGiveFromISR(xADCIntTask, 0, &xADCTaskWoken);
  portYIELD_FROM_ISR(xADCTaskWoken);
}
