#include "sim/rom/sysctl_gpio_routines.h"

#include <cstdint>

#include "driverlib/gpio.h"
#include "driverlib/hw.h"
#include "driverlib/rom.h"
#include "driverlib/sysctl.h"

namespace sim {

namespace {

constexpr std::uint32_t kPresentBase = 0x400FE300;  // peripheral-present registers + group offset

// Peripheral present: one read of the group's present register, as
// firmware would make it.
bool rom_peripheral_present(std::uint32_t ui32Peripheral) {
  const std::uint32_t ui32Present = hw::read32(kPresentBase + ((ui32Peripheral >> 8) & 0xFF));
  return (ui32Present >> (ui32Peripheral & 0x1F)) & 1;
}

// The signature is the one the firmware's ROM call uses: a routine of
// another type does not compile.
template <typename Signature>
void *entry(Signature *fn) {
  return reinterpret_cast<void *>(fn);
}

using Peripheral = bool(std::uint32_t);
using Word = void(std::uint32_t);
using PortPins = void(std::uint32_t, std::uint8_t);

}  // namespace

void add_sysctl_gpio_routines(Rom &rom) {
  rom.add(rom::SYSCTL_TABLE, 0x10, entry<Peripheral>(&rom_peripheral_present), "SysCtlPeripheralPresent");
  rom.add(rom::SYSCTL_TABLE, 0x18, entry<Word>(&SysCtlPeripheralEnable), "SysCtlPeripheralEnable");

  rom.add(rom::GPIO_TABLE, 0x00, entry<void(std::uint32_t, std::uint8_t, std::uint8_t)>(&GPIOPinWrite), "GPIOPinWrite");
  rom.add(rom::GPIO_TABLE, 0x04, entry<void(std::uint32_t, std::uint8_t, std::uint32_t)>(&GPIODirModeSet), "GPIODirModeSet");
  rom.add(rom::GPIO_TABLE, 0x2C, entry<std::int32_t(std::uint32_t, std::uint8_t)>(&GPIOPinRead), "GPIOPinRead");
  rom.add(rom::GPIO_TABLE, 0x38, entry<PortPins>(&GPIOPinTypeGPIOInput), "GPIOPinTypeGPIOInput");
  rom.add(rom::GPIO_TABLE, 0x3C, entry<PortPins>(&GPIOPinTypeGPIOOutput), "GPIOPinTypeGPIOOutput");
  rom.add(rom::GPIO_TABLE, 0x54, entry<PortPins>(&GPIOPinTypeUART), "GPIOPinTypeUART");
  rom.add(rom::GPIO_TABLE, 0x60, entry<PortPins>(&GPIOPinTypeUSBDigital), "GPIOPinTypeUSBDigital");
  rom.add(rom::GPIO_TABLE, 0x68, entry<Word>(&GPIOPinConfigure), "GPIOPinConfigure");
  rom.add(rom::GPIO_TABLE, 0x70, entry<PortPins>(&GPIOPinTypeUSBAnalog), "GPIOPinTypeUSBAnalog");
}

}  // namespace sim
