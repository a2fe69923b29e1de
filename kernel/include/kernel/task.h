// Tasks, the scheduler, delays and task notifications.
#pragma once

#include "kernel/port_contract.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Creates a ready task. Priorities of configMAX_PRIORITIES or more are
// lowered to the highest; names are cut to configMAX_TASK_NAME_LEN - 1
// characters. pdPASS, or errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY.
BaseType_t xTaskCreate(TaskFunction_t pxTaskCode, const char *pcName, uint16_t usStackDepth, void *pvParameters,
                       UBaseType_t uxPriority, TaskHandle_t *pxCreatedTask);

// Creates the idle task (and the timer service), then runs the first task.
// Returns only if one of those could not be created.
void vTaskStartScheduler(void);

void vTaskDelay(TickType_t xTicksToDelay);
// Blocks until *pxPreviousWakeTime + xTimeIncrement and advances
// *pxPreviousWakeTime by the increment. pdTRUE if the task blocked.
BaseType_t xTaskDelayUntil(TickType_t *pxPreviousWakeTime, TickType_t xTimeIncrement);

TickType_t xTaskGetTickCount(void);
TickType_t xTaskGetTickCountFromISR(void);

TaskHandle_t xTaskGetCurrentTaskHandle(void);
UBaseType_t uxTaskPriorityGet(TaskHandle_t xTask);  // 0 = the calling task
char *pcTaskGetName(TaskHandle_t xTask);            // 0 = the calling task
UBaseType_t uxTaskGetNumberOfTasks(void);

// One notification value per task; uxIndexToWaitOn / uxIndexToNotify must be 0.
uint32_t ulTaskGenericNotifyTake(UBaseType_t uxIndexToWaitOn, BaseType_t xClearCountOnExit, TickType_t xTicksToWait);
void vTaskGenericNotifyGiveFromISR(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify,
                                   BaseType_t *pxHigherPriorityTaskWoken);
BaseType_t xTaskGenericNotifyGive(TaskHandle_t xTaskToNotify, UBaseType_t uxIndexToNotify);

// Hooks the application defines.
void vApplicationIdleHook(void);
void vApplicationStackOverflowHook(TaskHandle_t xTask, char *pcTaskName);

#ifdef __cplusplus
}
#endif

#define tskIDLE_PRIORITY ((UBaseType_t)0)
#define tskDEFAULT_INDEX_TO_NOTIFY 0

#define ulTaskNotifyTake(xClearCountOnExit, xTicksToWait) \
  ulTaskGenericNotifyTake(tskDEFAULT_INDEX_TO_NOTIFY, (xClearCountOnExit), (xTicksToWait))
#define vTaskNotifyGiveFromISR(xTaskToNotify, pxHigherPriorityTaskWoken) \
  vTaskGenericNotifyGiveFromISR((xTaskToNotify), tskDEFAULT_INDEX_TO_NOTIFY, (pxHigherPriorityTaskWoken))
#define xTaskNotifyGive(xTaskToNotify) xTaskGenericNotifyGive((xTaskToNotify), tskDEFAULT_INDEX_TO_NOTIFY)

#define taskYIELD() portYIELD()
#define taskENTER_CRITICAL() kx_port_enter_critical()
#define taskEXIT_CRITICAL() kx_port_exit_critical()
#define taskENTER_CRITICAL_FROM_ISR() kx_port_mask_from_isr()
#define taskEXIT_CRITICAL_FROM_ISR(x) kx_port_unmask_from_isr(x)
#define taskDISABLE_INTERRUPTS() kx_port_mask_from_isr()
