#include "sim/rom/rom_uart.h"

#include <cstdint>

#include "driverlib/rom.h"
#include "driverlib/uart.h"

namespace sim {

namespace {

// The signature is the one the firmware's ROM call uses: a routine of
// another type does not compile.
template <typename Signature>
void *entry(Signature *fn) {
  return reinterpret_cast<void *>(fn);
}

}  // namespace

void add_uart_routines(Rom &rom) {
  rom.add(rom::UART_TABLE, 0x00, entry<void(std::uint32_t, unsigned char)>(&UARTCharPut), "UARTCharPut");
  rom.add(rom::UART_TABLE, 0x14, entry<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>(&UARTConfigSetExpClk),
          "UARTConfigSetExpClk");
  rom.add(rom::UART_TABLE, 0x1C, entry<void(std::uint32_t)>(&UARTEnable), "UARTEnable");
}

}  // namespace sim
