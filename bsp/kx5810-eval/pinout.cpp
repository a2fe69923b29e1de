/*
 * Gives the shared start-up pin sequence its C-callable name, PinoutSet.
 */
#include "bsp/kx5810-eval/pinout.h"

#include "bsp/kx5810-eval/board_pins.h"

extern "C" void PinoutSet(bool bEthernet, bool bUSB) { board::pinout_set(bEthernet, bUSB); }
