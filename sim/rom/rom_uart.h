// The ROM's UART routines, as the board's own code: the UART driver.
#pragma once

#include "sim/rom/rom.h"

namespace sim {

void add_uart_routines(Rom &rom);

}  // namespace sim
