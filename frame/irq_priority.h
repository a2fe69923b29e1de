// The priority of the examples' own interrupts. Their handlers call the
// kernel's from-interrupt services, so they must run at a priority the
// kernel's critical sections mask (0xA0 to 0xE0): the most urgent of those.
#pragma once

#include <stdint.h>

#include "kernel/kernel.h"

constexpr uint8_t kExampleInterruptPriority = configMAX_SYSCALL_INTERRUPT_PRIORITY;
