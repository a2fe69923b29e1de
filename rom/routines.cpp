// The on-chip ROM's routines on the host: our own drivers answer the calls
// that firmware makes through the ROM's group tables (driverlib/rom.h). The
// one list of slots, in the order the board's ROM lays its tables out.
#include <cstdint>

#include "driverlib/gpio.h"
#include "driverlib/rom.h"
#include "driverlib/sysctl.h"
#include "driverlib/uart.h"
#include "regs/sysctl.h"
#include "seam/hw.h"
#include "seam/image.h"

namespace {

// Peripheral present: one read of the group's present register, as
// firmware would make it.
bool rom_peripheral_present(std::uint32_t ui32Peripheral) {
  const std::uint32_t ui32Present = hw::read32(sysctl::PP_BASE + ((ui32Peripheral >> 8) & 0xFF));
  return (ui32Present >> (ui32Peripheral & 0x1F)) & 1;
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
    {rom::SYSCTL_TABLE, 0x10, entry<Peripheral>(&rom_peripheral_present), "SysCtlPeripheralPresent", kBoth},
    {rom::SYSCTL_TABLE, 0x18, entry<Word>(&SysCtlPeripheralEnable), "SysCtlPeripheralEnable", kBoth},

    {rom::GPIO_TABLE, 0x00, entry<void(std::uint32_t, std::uint8_t, std::uint8_t)>(&GPIOPinWrite), "GPIOPinWrite", kBoth},
    {rom::GPIO_TABLE, 0x04, entry<void(std::uint32_t, std::uint8_t, std::uint32_t)>(&GPIODirModeSet), "GPIODirModeSet",
     kBoth},
    {rom::GPIO_TABLE, 0x2C, entry<std::int32_t(std::uint32_t, std::uint8_t)>(&GPIOPinRead), "GPIOPinRead", kBoth},
    {rom::GPIO_TABLE, 0x38, entry<PortPins>(&GPIOPinTypeGPIOInput), "GPIOPinTypeGPIOInput", kBoth},
    {rom::GPIO_TABLE, 0x3C, entry<PortPins>(&GPIOPinTypeGPIOOutput), "GPIOPinTypeGPIOOutput", kBoth},
    {rom::GPIO_TABLE, 0x54, entry<PortPins>(&GPIOPinTypeUART), "GPIOPinTypeUART", kBoth},
    {rom::GPIO_TABLE, 0x60, entry<PortPins>(&GPIOPinTypeUSBDigital), "GPIOPinTypeUSBDigital", kBoth},
    {rom::GPIO_TABLE, 0x68, entry<Word>(&GPIOPinConfigure), "GPIOPinConfigure", kBoth},
    {rom::GPIO_TABLE, 0x70, entry<PortPins>(&GPIOPinTypeUSBAnalog), "GPIOPinTypeUSBAnalog", kBoth},

    // The RGB board's ROM has no UART group.
    {rom::UART_TABLE, 0x00, entry<void(std::uint32_t, unsigned char)>(&UARTCharPut), "UARTCharPut", seam::kRomKx5810},
    {rom::UART_TABLE, 0x14,
     entry<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>(&UARTConfigSetExpClk),
     "UARTConfigSetExpClk", seam::kRomKx5810},
    {rom::UART_TABLE, 0x1C, entry<void(std::uint32_t)>(&UARTEnable), "UARTEnable", seam::kRomKx5810},
};

extern "C" const unsigned kx_rom_routine_count = sizeof kx_rom_routines / sizeof kx_rom_routines[0];
