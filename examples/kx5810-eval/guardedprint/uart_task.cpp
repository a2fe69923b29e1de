// "Output1" writes its text byte by byte straight to UART0, "Output2" a
// formatted line with the tick count; each whole line under the mutex, so
// neither breaks into the other's.
#include "uart_task.h"

#include <stdarg.h>
#include <stdint.h>

#include "bsp/kx5810-eval/setup.h"
#include "driverlib/uart.h"
#include "kernel/kernel.h"
#include "regs/memmap.h"
#include "utils/uartstdio.h"

// Guards the console; created once, never deleted.
static SemaphoreHandle_t xMutex;

// Carries its own line end: it is written without translation.
static const char pcTextForTask1[] = "Task 1 Output - KX5810QFP UART thread safe demonstration\r\n";

// The pseudo-random delays: the C library's rand keeps its state in memory it
// allocates on first use, outside the kernel heap, so this one stands in,
// the portable generator of the C standard (0 to 32767). Both tasks draw
// from it, as they would from rand.
static uint32_t ulRandNext = 1;

static uint32_t prvRand(void) {
  ulRandNext = ulRandNext * 1103515245u + 12345u;
  return (ulRandNext / 65536u) % 32768u;
}

static void prvUARTWrite(const char *pcString) {
  if (xQueueSemaphoreTake(xMutex, portMAX_DELAY) == pdTRUE) {
    // Waits on the transmit FIFO while holding the mutex.
    for (uint32_t ui32Idx = 0; pcString[ui32Idx] != 0; ui32Idx++)
      UARTCharPut(UART0_BASE, static_cast<uint8_t>(pcString[ui32Idx]));
  }
  xQueueGenericSend(xMutex, NULL, 0, 0);
}

static void prvUARTPrintf(const char *pcString, ...) {
  if (xQueueSemaphoreTake(xMutex, portMAX_DELAY) == pdTRUE) {
    va_list vaArgP;
    va_start(vaArgP, pcString);
    UARTvprintf(pcString, vaArgP);
    va_end(vaArgP);
  }
  xQueueGenericSend(xMutex, NULL, 0, 0);
}

static void prvDataOutputTask1(void *pvParameters) {
  const char *pcStringToPrint = static_cast<const char *>(pvParameters);
  for (;;) {
    prvUARTWrite(pcStringToPrint);
    vTaskDelay(prvRand() % 255);
  }
}

static void prvDataOutputTask2(void *pvParameters) {
  (void)pvParameters;
  for (;;) {
    const TickType_t xTimeNow = xTaskGetTickCount();
    prvUARTPrintf(
        "Task 2 Output - This example uses a mutex to ensure thread "
        "safety, time stamp = %d\n",
        xTimeNow);
    vTaskDelay(prvRand() % 255);
  }
}

void vUARTTask(void) {
  prvConfigureUART();
  xMutex = xQueueCreateMutex(1);
  if (xMutex != NULL) {
    xTaskCreate(prvDataOutputTask1, "Output1", 200, const_cast<char *>(pcTextForTask1), 2, NULL);
    xTaskCreate(prvDataOutputTask2, "Output2", 200, NULL, 1, NULL);
  }
}
