// Group 2: main board at 120 MHz, with the software-timer service.
#pragma once
#define configCPU_CLOCK_HZ 120000000u
#define configUSE_TIMERS 1
