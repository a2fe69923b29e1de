/*
 * Defines the system clock frequency, zero until prvSetupHardware stores it.
 */
#include "bsp/kx5810-eval/setup.h"

uint32_t g_ui32SysClock;
