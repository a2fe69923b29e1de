// Group 3: RGB board at 80 MHz, with the software-timer service.
#pragma once
#define configCPU_CLOCK_HZ 80000000u
#define configUSE_TIMERS 1
