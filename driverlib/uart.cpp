#include "driverlib/uart.h"

#include "regs/uart.h"
#include "seam/hw.h"

extern "C" void UARTClockSourceSet(uint32_t ui32Base, uint32_t ui32Source) {
  hw::write32(ui32Base + UART_O_CC, ui32Source);
}

extern "C" void UARTCharPut(uint32_t ui32Base, uint8_t ucData) {
  // No limit: the FIFO frees a place each time a character has been sent.
  hw::wait_while(ui32Base + UART_O_FR, UART_FR_TXFF, UART_FR_TXFF);
  hw::write32(ui32Base + UART_O_DR, ucData);
}

extern "C" void UARTConfigSetExpClk(uint32_t ui32Base, uint32_t ui32UARTClk, uint32_t ui32Baud, uint32_t ui32Config) {
  // Stop the UART once the character in flight has left the wire.
  hw::wait_while(ui32Base + UART_O_FR, UART_FR_BUSY, UART_FR_BUSY);
  hw::write32(ui32Base + UART_O_LCRH, hw::read32(ui32Base + UART_O_LCRH) & ~UART_LCRH_FEN);
  hw::write32(ui32Base + UART_O_CTL,
              hw::read32(ui32Base + UART_O_CTL) & ~(UART_CTL_UARTEN | UART_CTL_TXE | UART_CTL_RXE));

  // Divisor clk / (16 * baud) in 1/64 steps, rounded to the nearest step.
  const uint32_t ui32Div = (((ui32UARTClk * 8) / ui32Baud) + 1) / 2;
  hw::write32(ui32Base + UART_O_IBRD, ui32Div >> UART_FBRD_DIVFRAC_BITS);
  hw::write32(ui32Base + UART_O_FBRD, ui32Div & UART_FBRD_DIVFRAC_M);

  // The line-control write takes the new divisor into use.
  hw::write32(ui32Base + UART_O_LCRH, ui32Config);

  // Clear the receive error flags.
  hw::write32(ui32Base + UART_O_ECR, 0);
}

extern "C" void UARTEnable(uint32_t ui32Base) {
  hw::write32(ui32Base + UART_O_LCRH, hw::read32(ui32Base + UART_O_LCRH) | UART_LCRH_FEN);
  hw::write32(ui32Base + UART_O_CTL, hw::read32(ui32Base + UART_O_CTL) | UART_CTL_UARTEN | UART_CTL_TXE | UART_CTL_RXE);
}
