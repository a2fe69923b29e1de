// Calls of the on-chip ROM's driver routines, through the group tables of
// regs/rom.h.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "regs/rom.h"
#include "seam/hw.h"
#ifdef KX_HOST
#include "seam/host_calls.h"
#endif

namespace rom {

// The routine at `slot` of the group whose pointer word is at `group`.
template <typename Fn>
inline Fn *routine(uint32_t group, uint32_t slot) {
  // `group` is the address of a word that holds the table's address, so finding a routine takes
  // two loads. Nothing is cached: each wrapper call repeats both.
  const uint32_t table = hw::read32(group);
  // `slot` is added as a byte offset, not scaled as a word index.
  const uint32_t address = hw::read32(table + slot);
#ifdef KX_HOST
  // A host build cannot jump to a ROM address, so the table word is exchanged for a callable host
  // function.
  return reinterpret_cast<Fn *>(kx_rom_routine(address));
#else
  // The cast checks nothing: Fn must match the ROM routine's real signature, or arguments and
  // result are passed wrongly.
  return reinterpret_cast<Fn *>(address);
#endif
}

// System control
inline bool SysCtlPeripheralPresent(uint32_t ui32Peripheral) {
  return routine<bool(uint32_t)>(ROM_SYSCTLTABLE, ROM_SYSCTL_PERIPHERALPRESENT)(ui32Peripheral);
}
// The namespace keeps this apart from the C function of the same name in driverlib/sysctl.h, so
// callers choose the ROM version by writing rom::.
inline void SysCtlPeripheralEnable(uint32_t ui32Peripheral) {
  routine<void(uint32_t)>(ROM_SYSCTLTABLE, ROM_SYSCTL_PERIPHERALENABLE)(ui32Peripheral);
}

// UART
inline void UARTCharPut(uint32_t ui32Base, unsigned char ucData) {
  routine<void(uint32_t, unsigned char)>(ROM_UARTTABLE, ROM_UART_CHARPUT)(ui32Base, ucData);
}
inline void UARTConfigSetExpClk(uint32_t ui32Base, uint32_t ui32UARTClk, uint32_t ui32Baud, uint32_t ui32Config) {
  // Clock, baud rate and configuration share one type, so the compiler cannot catch swapped
  // arguments; the order here must stay that of the ROM routine.
  routine<void(uint32_t, uint32_t, uint32_t, uint32_t)>(ROM_UARTTABLE, ROM_UART_CONFIGSETEXPCLK)(ui32Base, ui32UARTClk,
                                                                                                 ui32Baud, ui32Config);
}
inline void UARTEnable(uint32_t ui32Base) { routine<void(uint32_t)>(ROM_UARTTABLE, ROM_UART_ENABLE)(ui32Base); }

// GPIO
inline void GPIOPinWrite(uint32_t ui32Port, uint8_t ui8Pins, uint8_t ui8Val) {
  routine<void(uint32_t, uint8_t, uint8_t)>(ROM_GPIOTABLE, ROM_GPIO_PINWRITE)(ui32Port, ui8Pins, ui8Val);
}
inline void GPIODirModeSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32PinIO) {
  routine<void(uint32_t, uint8_t, uint32_t)>(ROM_GPIOTABLE, ROM_GPIO_DIRMODESET)(ui32Port, ui8Pins, ui32PinIO);
}
inline int32_t GPIOPinRead(uint32_t ui32Port, uint8_t ui8Pins) {
  return routine<int32_t(uint32_t, uint8_t)>(ROM_GPIOTABLE, ROM_GPIO_PINREAD)(ui32Port, ui8Pins);
}
// The pin-type wrappers share one signature, and only the slot constant tells them apart. A wrong
// slot would still compile and call another routine.
inline void GPIOPinTypeGPIOInput(uint32_t ui32Port, uint8_t ui8Pins) {
  routine<void(uint32_t, uint8_t)>(ROM_GPIOTABLE, ROM_GPIO_PINTYPEGPIOINPUT)(ui32Port, ui8Pins);
}
inline void GPIOPinTypeGPIOOutput(uint32_t ui32Port, uint8_t ui8Pins) {
  routine<void(uint32_t, uint8_t)>(ROM_GPIOTABLE, ROM_GPIO_PINTYPEGPIOOUTPUT)(ui32Port, ui8Pins);
}
inline void GPIOPinTypeUART(uint32_t ui32Port, uint8_t ui8Pins) {
  routine<void(uint32_t, uint8_t)>(ROM_GPIOTABLE, ROM_GPIO_PINTYPEUART)(ui32Port, ui8Pins);
}
inline void GPIOPinTypeUSBDigital(uint32_t ui32Port, uint8_t ui8Pins) {
  routine<void(uint32_t, uint8_t)>(ROM_GPIOTABLE, ROM_GPIO_PINTYPEUSBDIGITAL)(ui32Port, ui8Pins);
}
// Unlike its neighbours this takes no port or pin argument; the single configuration word is all
// the routine receives.
inline void GPIOPinConfigure(uint32_t ui32PinConfig) {
  routine<void(uint32_t)>(ROM_GPIOTABLE, ROM_GPIO_PINCONFIGURE)(ui32PinConfig);
}
inline void GPIOPinTypeUSBAnalog(uint32_t ui32Port, uint8_t ui8Pins) {
  routine<void(uint32_t, uint8_t)>(ROM_GPIOTABLE, ROM_GPIO_PINTYPEUSBANALOG)(ui32Port, ui8Pins);
}

}  // namespace rom
