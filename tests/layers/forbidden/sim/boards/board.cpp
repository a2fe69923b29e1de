// A board that knows the runner: forbidden (sim/boards has a rule of its own).
#include "sim/mcu/part.h"
#include "sim/runner/options.h"
