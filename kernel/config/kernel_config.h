// Kernel configuration of an image, chosen by the build with
// KX_KERNEL_CONFIG=<header>. The configurations differ only in the processor
// clock the tick is derived from and in whether the software-timer service
// is built in.
#pragma once

#ifndef KX_KERNEL_CONFIG
#error "KX_KERNEL_CONFIG must name a header of kernel/config"
#endif
#include KX_KERNEL_CONFIG

// Settings shared by every group.
#define configTICK_RATE_HZ 1000u
#define configMAX_PRIORITIES 16u
#define configMINIMAL_STACK_SIZE 200u
#define configMAX_TASK_NAME_LEN 12u
#ifndef configTOTAL_HEAP_SIZE  // a test build may give the heap another size
#define configTOTAL_HEAP_SIZE 20240u
#endif
#define configQUEUE_REGISTRY_SIZE 10u
#define configIDLE_TASK_NAME "IDLE"

// Priority values as the NVIC sees them: lower is more urgent.
#define configKERNEL_INTERRUPT_PRIORITY 0xE0u
#define configMAX_SYSCALL_INTERRUPT_PRIORITY 0xA0u

// SysTick reload: one tick of the processor clock.
#define configSYSTICK_RELOAD ((configCPU_CLOCK_HZ / configTICK_RATE_HZ) - 1u)

#if configUSE_TIMERS
#define configTIMER_TASK_NAME "Tmr Svc"
#define configTIMER_TASK_PRIORITY 3u
#define configTIMER_TASK_STACK_DEPTH 200u
#ifndef configTIMER_QUEUE_LENGTH  // a test build may give the queue another length
#define configTIMER_QUEUE_LENGTH 20u
#endif
#define configTIMER_QUEUE_NAME "TmrQ"
#endif
