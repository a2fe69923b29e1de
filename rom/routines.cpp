// The on-chip ROM's routines on the host: our own drivers answer the calls
// that firmware makes through the ROM's group tables (regs/rom.h), in the
// order the board's ROM model lays its tables out.
#include <cstdint>

#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "driverlib/uart.h"
#include "regs/memmap.h"
#include "regs/rom.h"
#include "seam/hw.h"
#include "seam/image.h"

namespace {

// Peripheral present: one read of the group's present register, as
// firmware would make it.
bool rom_peripheral_present(std::uint32_t ui32Peripheral) {
  const std::uint32_t ui32Present = hw::read32(SYSCTL_BASE + SYSCTL_O_PP + sysctl_periph_group(ui32Peripheral));
  return (ui32Present >> sysctl_periph_bit(ui32Peripheral)) & 1;
}

// The signature is the one the firmware's ROM call uses: a routine of
// another type does not compile.
template <typename Signature>
constexpr void *entry(Signature *fn) {
  return reinterpret_cast<void *>(fn);
}

using Peripheral = bool(std::uint32_t);
using Word = void(std::uint32_t);
using PortPins = void(std::uint32_t, std::uint8_t);

constexpr std::uint32_t kBoth = seam::kRomKx5810 | seam::kRomKx4420;

}  // namespace

extern "C" const seam::RomRoutine kx_rom_routines[] = {
    {ROM_SYSCTLTABLE, ROM_SYSCTL_PERIPHERALPRESENT, entry<Peripheral>(&rom_peripheral_present), "SysCtlPeripheralPresent", kBoth},
    {ROM_SYSCTLTABLE, ROM_SYSCTL_PERIPHERALENABLE, entry<Word>(&SysCtlPeripheralEnable), "SysCtlPeripheralEnable", kBoth},

    {ROM_GPIOTABLE, ROM_GPIO_PINWRITE, entry<void(std::uint32_t, std::uint8_t, std::uint8_t)>(&GPIOPinWrite), "GPIOPinWrite", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_DIRMODESET, entry<void(std::uint32_t, std::uint8_t, std::uint32_t)>(&GPIODirModeSet), "GPIODirModeSet",
     kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINREAD, entry<std::int32_t(std::uint32_t, std::uint8_t)>(&GPIOPinRead), "GPIOPinRead", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEGPIOINPUT, entry<PortPins>(&GPIOPinTypeGPIOInput), "GPIOPinTypeGPIOInput", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEGPIOOUTPUT, entry<PortPins>(&GPIOPinTypeGPIOOutput), "GPIOPinTypeGPIOOutput", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEUART, entry<PortPins>(&GPIOPinTypeUART), "GPIOPinTypeUART", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEUSBDIGITAL, entry<PortPins>(&GPIOPinTypeUSBDigital), "GPIOPinTypeUSBDigital", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINCONFIGURE, entry<Word>(&GPIOPinConfigure), "GPIOPinConfigure", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEUSBANALOG, entry<PortPins>(&GPIOPinTypeUSBAnalog), "GPIOPinTypeUSBAnalog", kBoth},

    // The RGB board's ROM has no UART group.
    {ROM_UARTTABLE, ROM_UART_CHARPUT, entry<void(std::uint32_t, unsigned char)>(&UARTCharPut), "UARTCharPut", seam::kRomKx5810},
    {ROM_UARTTABLE, ROM_UART_CONFIGSETEXPCLK,
     entry<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>(&UARTConfigSetExpClk),
     "UARTConfigSetExpClk", seam::kRomKx5810},
    {ROM_UARTTABLE, ROM_UART_ENABLE, entry<void(std::uint32_t)>(&UARTEnable), "UARTEnable", seam::kRomKx5810},
};

extern "C" const unsigned kx_rom_routine_count = sizeof kx_rom_routines / sizeof kx_rom_routines[0];
