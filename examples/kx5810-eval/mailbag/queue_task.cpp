// Senders "TX1" to "TX4" (priority 1) post a copy of their record to
// xStructQueue and a pointer to it to xPointerQueue; a receiver per queue
// (priority 2) prints each message at once. Posts never wait: one that finds
// its queue full is dropped.
#include "queue_task.h"

#include "utils/uartstdio.h"

QueueHandle_t xStructQueue;
QueueHandle_t xPointerQueue;

static void prvQueueSendTask1(void *pvParameters) {
  (void)pvParameters;
  AMessage xMessage;
  AMessage *pxPointerToxMessage;
  xMessage.ulMessageID = 0;
  for (;;) {
    xMessage.ulTimeStamp = xTaskGetTickCount();
    // A queue whose creation failed is never posted to.
    if (xStructQueue != NULL) xQueueGenericSend(xStructQueue, &xMessage, 0, 0);
    pxPointerToxMessage = &xMessage;
    xMessage.ulTimeStamp = xTaskGetTickCount();
    if (xPointerQueue != NULL) xQueueGenericSend(xPointerQueue, &pxPointerToxMessage, 0, 0);
  }
}

// The paced senders: a copy, a wait, a pointer, a wait. The record lives in
// this frame for good, so the pointer posted stays valid.
static void prvQueueSendPaced(uint32_t ulMessageID, TickType_t xWait) {
  AMessage xMessage;
  AMessage *pxPointerToxMessage;
  xMessage.ulMessageID = ulMessageID;
  for (;;) {
    xMessage.ulTimeStamp = xTaskGetTickCount();
    if (xStructQueue != NULL) xQueueGenericSend(xStructQueue, &xMessage, 0, 0);
    vTaskDelay(xWait);
    xMessage.ulTimeStamp = xTaskGetTickCount();
    pxPointerToxMessage = &xMessage;
    if (xPointerQueue != NULL) xQueueGenericSend(xPointerQueue, &pxPointerToxMessage, 0, 0);
    vTaskDelay(xWait);
  }
}

static void prvQueueSendTask2(void *pvParameters) {
  (void)pvParameters;
  prvQueueSendPaced(1, 5);
}

static void prvQueueSendTask3(void *pvParameters) {
  (void)pvParameters;
  prvQueueSendPaced(2, 10);
}

static void prvQueueSendTask4(void *pvParameters) {
  (void)pvParameters;
  prvQueueSendPaced(3, 15);
}

static void prvQueueReceiveTask1(void *pvParameters) {
  (void)pvParameters;
  AMessage xRxedStructure;
  for (;;) {
    if (xStructQueue == NULL) continue;
    if (xQueueReceive(xStructQueue, &xRxedStructure, 10) == pdPASS)
      UARTprintf("Queue 1 receives from Task %d at time stamp = %d\n", xRxedStructure.ulMessageID,
                 xRxedStructure.ulTimeStamp);
  }
}

static void prvQueueReceiveTask2(void *pvParameters) {
  (void)pvParameters;
  AMessage *pxRxedPointer;
  for (;;) {
    if (xPointerQueue == NULL) continue;
    // The record is read as the sender holds it now, not as it was posted.
    if (xQueueReceive(xPointerQueue, &pxRxedPointer, 10) == pdPASS)
      UARTprintf("Queue 2 receives from Task %d at time stamp = %d\n", pxRxedPointer->ulMessageID,
                 pxRxedPointer->ulTimeStamp);
  }
}

void vQueueTask(void) {
  xStructQueue = xQueueGenericCreate(4, sizeof(AMessage), 0);
  xPointerQueue = xQueueGenericCreate(4, sizeof(AMessage *),
                                      0);  // 4 bytes a pointer on the target
  xTaskCreate(prvQueueReceiveTask1, "RX by value", 200, NULL, 2, NULL);
  xTaskCreate(prvQueueReceiveTask2, "RX by reference", 200, NULL, 2, NULL);
  xTaskCreate(prvQueueSendTask1, "TX1", 200, NULL, 1, NULL);
  xTaskCreate(prvQueueSendTask2, "TX2", 200, NULL, 1, NULL);
  xTaskCreate(prvQueueSendTask3, "TX3", 200, NULL, 1, NULL);
  xTaskCreate(prvQueueSendTask4, "TX4", 200, NULL, 1, NULL);
}
