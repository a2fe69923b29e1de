// A model that calls a driver: forbidden.
#include "regs/uart.h"
#include "driverlib/uart.h"
#include "sim/models/uart.h"
