// The ROM's system-control and GPIO routines, as the board's own code on
// top of the flash drivers.
#pragma once

#include "sim/rom/rom.h"

namespace sim {

void add_sysctl_gpio_routines(Rom &rom);

}  // namespace sim
