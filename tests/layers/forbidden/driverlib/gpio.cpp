// A driver that reaches into the virtual board: forbidden.
#include "driverlib/gpio.h"
#include "regs/gpio.h"
#include "sim/machine/machine.h"
