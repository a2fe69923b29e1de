/*
 * Lets C code reach board::pinout_set, passing both flags through unchanged.
 */
#include "pinout.h"

#include "board_pins.h"

extern "C" void PinoutSet(bool bEthernet, bool bUSB) { board::pinout_set(bEthernet, bUSB); }
