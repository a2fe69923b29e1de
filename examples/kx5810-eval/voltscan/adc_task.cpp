// The task "TX" converts analog inputs 0 to 3 with ADC0 sequence 0 every
// 10 ms and queues each set of four results; the task "RX" prints them in
// volts, one line per input.
#include "adc_task.h"

#include <stdint.h>

#include "driverlib/adc.h"
#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "kernel/kernel.h"
#include "utils/uartstdio.h"
#include "utils/ustdlib.h"

static QueueHandle_t xQueue;

static void prvConfigureADC(void) {
  SysCtlPeripheralEnable(0xF0003800);  // ADC0
  while (!SysCtlPeripheralReady(0xF0003800)) {
  }
  GPIOPinTypeADC(0x40024000, 0x0F);           // PE3-PE0: analog inputs 0-3
  ADCSequenceConfigure(0x40038000, 0, 0, 0);   // processor trigger, priority 0
  ADCSequenceStepConfigure(0x40038000, 0, 0, 0x00);
  ADCSequenceStepConfigure(0x40038000, 0, 1, 0x01);
  ADCSequenceStepConfigure(0x40038000, 0, 2, 0x02);
  ADCSequenceStepConfigure(0x40038000, 0, 3, 0x63);  // last step, sets the flag
  ADCSequenceEnable(0x40038000, 0);
  ADCIntClear(0x40038000, 0);
}

// Each set is read before the next one is triggered, so the FIFO holds
// exactly the four results of one set when it is read.
static void prvQueueSendTask(void *pvParameters) {
  (void)pvParameters;
  uint32_t pui32ADC0Value[4];
  ADCProcessorTrigger(0x40038000, 0);
  for (;;) {
    vTaskDelay(10);
    if (ADCIntStatus(0x40038000, 0, false) != 0) {
      ADCIntClear(0x40038000, 0);
      ADCSequenceDataGet(0x40038000, 0, pui32ADC0Value);
      const BaseType_t xStatus = xQueueGenericSend(xQueue, pui32ADC0Value, 0, 0);
      if (xStatus != pdPASS) UARTprintf("Queue was full\n");
    }
    ADCProcessorTrigger(0x40038000, 0);
  }
}

static void prvQueueReceiveTask(void *pvParameters) {
  (void)pvParameters;
  uint32_t ulReceivedValue[4];
  char pcBuf[16];
  for (;;) {
    xQueueReceive(xQueue, ulReceivedValue, 0xFFFFFFFF);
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
