// The on-chip ROM's routines: our own drivers answer the calls that firmware
// makes through the ROM's group tables (regs/rom.h). The one list of them:
// on the host the board's ROM model lays its tables out from it; built for
// the target, it is the ROM image, whose tables the instruction-level core
// lays out from the same list.
#include <cstdint>
#include <type_traits>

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
// another type does not compile. Written out in the initializer, the cast
// of an address is a link-time constant: the list is in the image's bytes,
// with no start-up code to fill it (the ROM image has none).
#define KX_ROM_ENTRY(Signature, fn) reinterpret_cast<void *>(static_cast<std::type_identity_t<Signature> *>(fn))

using Peripheral = bool(std::uint32_t);
using Word = void(std::uint32_t);
using PortPins = void(std::uint32_t, std::uint8_t);

constexpr std::uint32_t kBoth = seam::kRomKx5810 | seam::kRomKx4420;

}  // namespace

// On the target the list leads the ROM image (rom/rom.ld keeps it).
#ifdef KX_TARGET
#define KX_ROM_LIST(name) [[gnu::section(".rodata." #name), gnu::used]]
#else
#define KX_ROM_LIST(name)
#endif

extern "C" KX_ROM_LIST(kx_rom_routines) const seam::RomRoutine kx_rom_routines[] = {
    {ROM_SYSCTLTABLE, ROM_SYSCTL_PERIPHERALPRESENT, KX_ROM_ENTRY(Peripheral, &rom_peripheral_present),
     "SysCtlPeripheralPresent", kBoth},
    {ROM_SYSCTLTABLE, ROM_SYSCTL_PERIPHERALENABLE, KX_ROM_ENTRY(Word, &SysCtlPeripheralEnable),
     "SysCtlPeripheralEnable", kBoth},

    {ROM_GPIOTABLE, ROM_GPIO_PINWRITE, KX_ROM_ENTRY(void(std::uint32_t, std::uint8_t, std::uint8_t), &GPIOPinWrite),
     "GPIOPinWrite", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_DIRMODESET,
     KX_ROM_ENTRY(void(std::uint32_t, std::uint8_t, std::uint32_t), &GPIODirModeSet), "GPIODirModeSet", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINREAD, KX_ROM_ENTRY(std::int32_t(std::uint32_t, std::uint8_t), &GPIOPinRead),
     "GPIOPinRead", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEGPIOINPUT, KX_ROM_ENTRY(PortPins, &GPIOPinTypeGPIOInput), "GPIOPinTypeGPIOInput",
     kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEGPIOOUTPUT, KX_ROM_ENTRY(PortPins, &GPIOPinTypeGPIOOutput), "GPIOPinTypeGPIOOutput",
     kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEUART, KX_ROM_ENTRY(PortPins, &GPIOPinTypeUART), "GPIOPinTypeUART", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEUSBDIGITAL, KX_ROM_ENTRY(PortPins, &GPIOPinTypeUSBDigital), "GPIOPinTypeUSBDigital",
     kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINCONFIGURE, KX_ROM_ENTRY(Word, &GPIOPinConfigure), "GPIOPinConfigure", kBoth},
    {ROM_GPIOTABLE, ROM_GPIO_PINTYPEUSBANALOG, KX_ROM_ENTRY(PortPins, &GPIOPinTypeUSBAnalog), "GPIOPinTypeUSBAnalog",
     kBoth},

    // The RGB board's ROM has no UART group.
    {ROM_UARTTABLE, ROM_UART_CHARPUT, KX_ROM_ENTRY(void(std::uint32_t, unsigned char), &UARTCharPut), "UARTCharPut",
     seam::kRomKx5810},
    {ROM_UARTTABLE, ROM_UART_CONFIGSETEXPCLK,
     KX_ROM_ENTRY(void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t), &UARTConfigSetExpClk),
     "UARTConfigSetExpClk", seam::kRomKx5810},
    {ROM_UARTTABLE, ROM_UART_ENABLE, KX_ROM_ENTRY(void(std::uint32_t), &UARTEnable), "UARTEnable", seam::kRomKx5810},
};

extern "C" KX_ROM_LIST(kx_rom_routine_count) const
    unsigned kx_rom_routine_count = sizeof kx_rom_routines / sizeof kx_rom_routines[0];
