// Pin roles of the main evaluation board at start-up.
#pragma once

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

void PinoutSet(bool bEthernet, bool bUSB);

#ifdef __cplusplus
}
#endif
