/*
 * Tells the part by the class field of the identification register. A class matching neither
 * constant makes both questions false, so neither answer implies the other.
 */
#include "driverlib/device.h"

#include <stdint.h>

#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "seam/hw.h"

namespace {

uint32_t part_class() { return hw::read32(SYSCTL_BASE + SYSCTL_O_DID0) & SYSCTL_DID0_CLASS_M; }

}  // namespace

namespace device {

bool isKX4420() { return part_class() == SYSCTL_DID0_CLASS_KX4420; }

bool isKX5810() { return part_class() == SYSCTL_DID0_CLASS_KX5810; }

}  // namespace device
