/*
 * Storage for g_ui32SysClock, which reads zero until other code assigns it.
 */
#include "examples/common/kx5810_setup.h"

uint32_t g_ui32SysClock;
