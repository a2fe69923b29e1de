// Processor control: PRIMASK set and cleared with the previous state
// returned. The barrier and the stop of a processor that spins for good are
// core primitives of the seam (seam/cpu.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t CPUcpsie(void);
uint32_t CPUcpsid(void);

#ifdef __cplusplus
}
#endif
