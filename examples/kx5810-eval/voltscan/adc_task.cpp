// The task "TX" converts analog inputs 0 to 3 with ADC0 sequence 0 every
// 10 ms and queues each set of four results; the task "RX" prints them in
// volts, one line per input.
#include "adc_task.h"

#include <stdint.h>

#include "driverlib/adc.h"
#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "kernel/kernel.h"
#include "regs/memmap.h"
#include "utils/uartstdio.h"
#include "utils/ustdlib.h"

static QueueHandle_t xQueue;

// Sequence 0 of ADC0, one step per input.
static constexpr uint32_t kSequence = 0;

static void prvConfigureADC(void) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_ADC0);
  while (!SysCtlPeripheralReady(SYSCTL_PERIPH_ADC0)) {
  }
  // PE3-PE0: analog inputs 0-3.
  GPIOPinTypeADC(GPIO_PORTE_BASE, GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_2 | GPIO_PIN_3);
  ADCSequenceConfigure(ADC0_BASE, kSequence, ADC_TRIGGER_PROCESSOR, 0);  // priority 0
  ADCSequenceStepConfigure(ADC0_BASE, kSequence, 0, ADC_STEP_CH0);
  ADCSequenceStepConfigure(ADC0_BASE, kSequence, 1, ADC_STEP_CH1);
  ADCSequenceStepConfigure(ADC0_BASE, kSequence, 2, ADC_STEP_CH2);
  ADCSequenceStepConfigure(ADC0_BASE, kSequence, 3, ADC_STEP_CH3 | ADC_STEP_IE | ADC_STEP_END);
  ADCSequenceEnable(ADC0_BASE, kSequence);
  ADCIntClear(ADC0_BASE, kSequence);
}

// Each set is read before the next one is triggered, so the FIFO holds
// exactly the four results of one set when it is read.
static void prvQueueSendTask(void *pvParameters) {
  (void)pvParameters;
  uint32_t pui32ADC0Value[4];
  ADCProcessorTrigger(ADC0_BASE, kSequence);
  for (;;) {
    vTaskDelay(10);
    if (ADCIntStatus(ADC0_BASE, kSequence, false) != 0) {
      ADCIntClear(ADC0_BASE, kSequence);
      ADCSequenceDataGet(ADC0_BASE, kSequence, pui32ADC0Value);
      const BaseType_t xStatus = xQueueGenericSend(xQueue, pui32ADC0Value, 0, 0);
      if (xStatus != pdPASS) UARTprintf("Queue was full\n");
    }
    ADCProcessorTrigger(ADC0_BASE, kSequence);
  }
}

static void prvQueueReceiveTask(void *pvParameters) {
  (void)pvParameters;
  uint32_t ulReceivedValue[4];
  char pcBuf[16];
  for (;;) {
    xQueueReceive(xQueue, ulReceivedValue, portMAX_DELAY);
    for (uint32_t ui32LoopCount = 0; ui32LoopCount < 4; ++ui32LoopCount) {
      // Each step rounded to single precision, so the text is the voltage
      // truncated to hundredths for every 12-bit result.
      const float fVoltage = static_cast<float>(static_cast<double>(ulReceivedValue[ui32LoopCount]) * (3.3 / 4096));
      const int32_t i32Integer = static_cast<int32_t>(fVoltage);
      const float fHundredths = 100.0f * fVoltage;
      const int32_t i32Fraction = static_cast<int32_t>(fHundredths - static_cast<float>(i32Integer * 100));
      usprintf(pcBuf, "%d.%02d", i32Integer, i32Fraction);
      UARTprintf("AIN%d = %sV\n", ui32LoopCount, pcBuf);
    }
  }
}

void vAdcTask(void) {
  prvConfigureADC();
  xQueue = xQueueGenericCreate(4, 16, 0);
  if (xQueue == NULL) return;
  xTaskCreate(prvQueueReceiveTask, "RX", 200, NULL, 1, NULL);
  xTaskCreate(prvQueueSendTask, "TX", 200, NULL, 1, NULL);
}
