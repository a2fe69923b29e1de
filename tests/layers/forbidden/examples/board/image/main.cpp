// An image as it should be: every include allowed.
#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"
#include "timer_task.h"
