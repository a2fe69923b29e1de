#include "bsp/kx5810-eval/rtos_hw_drivers.h"

#include "bsp/kx5810-eval/board_pins.h"
#include "driverlib/gpio.h"
#include "driverlib/rom.h"

namespace {

struct Led {
  uint32_t ui32Port;
  uint8_t ui8Pin;
};
// By LED bit.
constexpr Led g_psLEDs[4] = {
    {board::PORTN, 0x02},  // PN1
    {board::PORTN, 0x01},  // PN0
    {board::PORTF, 0x10},  // PF4
    {board::PORTF, 0x01},  // PF0
};

}  // namespace

// The buttons' levels as ButtonsInit read them: bit n = PJn, 1 = released.
extern "C" {
uint8_t g_ui8ButtonStates = 3;
}

extern "C" void PinoutSet(bool bEthernet, bool bUSB) { board::pinout_set(bEthernet, bUSB); }

extern "C" void LEDWrite(uint32_t ui32LEDMask, uint32_t ui32LEDValue) {
  for (uint32_t ui32Bit = 0; ui32Bit < 4; ui32Bit++) {
    if (ui32LEDMask & (1u << ui32Bit)) {
      const Led &sLED = g_psLEDs[ui32Bit];
      rom::GPIOPinWrite(sLED.ui32Port, sLED.ui8Pin, (ui32LEDValue & (1u << ui32Bit)) ? sLED.ui8Pin : 0);
    }
  }
}

extern "C" void LEDRead(uint32_t *pui32LEDValue) {
  *pui32LEDValue = 0;
  if (rom::GPIOPinRead(board::PORTF, 0x01)) *pui32LEDValue |= 0x8;
  if (rom::GPIOPinRead(board::PORTF, 0x10)) *pui32LEDValue |= 0x4;
  if (rom::GPIOPinRead(board::PORTN, 0x01)) *pui32LEDValue |= 0x2;
  if (rom::GPIOPinRead(board::PORTN, 0x02)) *pui32LEDValue |= 0x1;
}

extern "C" void ButtonsInit(void) {
  rom::SysCtlPeripheralEnable(board::PERIPH_GPIOJ);
  rom::GPIODirModeSet(board::PORTJ, 0x03, 0);
  GPIOPadConfigSet(board::PORTJ, 0x03, board::DRIVE_2MA, board::PIN_PULL_UP);
  g_ui8ButtonStates = static_cast<uint8_t>(rom::GPIOPinRead(board::PORTJ, 0x03));
}
