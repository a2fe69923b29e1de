// A driver that reaches into the virtual board through an angle-bracket
// include: forbidden.
#include <sim/machine/machine.h>
#include <stdint.h>
