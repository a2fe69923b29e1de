/*
 * Drives the four user LEDs, which sit on two ports, and takes the buttons' first sample.
 * PinoutSet must run before LEDWrite or LEDRead because it clocks the ports and makes the pins
 * outputs; with bEthernet true, PF0 and PF4 go to the Ethernet peripheral and LED_3 and LED_4 no
 * longer follow LEDWrite.
 */
#include "bsp/kx5810-eval/rtos_hw_drivers.h"

#include "bsp/kx5810-eval/board_pins.h"
#include "driverlib/gpio.h"
#include "driverlib/rom.h"
#include "regs/memmap.h"

namespace {

struct Led {
  uint32_t ui32Port;
  uint8_t ui8Pin;
};
// By LED bit.
constexpr Led g_psLEDs[4] = {
    {GPIO_PORTN_BASE, GPIO_PIN_1},  // LED_1
    {GPIO_PORTN_BASE, GPIO_PIN_0},  // LED_2
    {GPIO_PORTF_BASE, GPIO_PIN_4},  // LED_3
    {GPIO_PORTF_BASE, GPIO_PIN_0},  // LED_4
};

}  // namespace

// The buttons' levels as ButtonsInit read them: bit n = PJn, 1 = released.
extern "C" {
uint8_t g_ui8ButtonStates = ALL_BUTTONS;
}

extern "C" void PinoutSet(bool bEthernet, bool bUSB) { board::pinout_set(bEthernet, bUSB); }

// Changes just the LEDs named in the mask: mask 0x5 with value 0x4 darkens LED_1, lights LED_3 and
// leaves the other two alone.
extern "C" void LEDWrite(uint32_t ui32LEDMask, uint32_t ui32LEDValue) {
  for (uint32_t ui32Bit = 0; ui32Bit < 4; ui32Bit++) {
    if (ui32LEDMask & (1u << ui32Bit)) {
      const Led &sLED = g_psLEDs[ui32Bit];
      rom::GPIOPinWrite(sLED.ui32Port, sLED.ui8Pin, (ui32LEDValue & (1u << ui32Bit)) ? sLED.ui8Pin : 0);
    }
  }
}

// Four separate reads, so an LED changed meanwhile can give a mixed result.
extern "C" void LEDRead(uint32_t *pui32LEDValue) {
  *pui32LEDValue = 0;
  if (rom::GPIOPinRead(GPIO_PORTF_BASE, GPIO_PIN_0)) *pui32LEDValue |= LED_4;
  if (rom::GPIOPinRead(GPIO_PORTF_BASE, GPIO_PIN_4)) *pui32LEDValue |= LED_3;
  if (rom::GPIOPinRead(GPIO_PORTN_BASE, GPIO_PIN_0)) *pui32LEDValue |= LED_2;
  if (rom::GPIOPinRead(GPIO_PORTN_BASE, GPIO_PIN_1)) *pui32LEDValue |= LED_1;
}

// The pull-ups come before the read, so that an open button reads 1.
extern "C" void ButtonsInit(void) {
  rom::SysCtlPeripheralEnable(BUTTONS_PERIPH);
  rom::GPIODirModeSet(BUTTONS_GPIO_BASE, ALL_BUTTONS, GPIO_DIR_MODE_IN);
  GPIOPadConfigSet(BUTTONS_GPIO_BASE, ALL_BUTTONS, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_STD_WPU);
  g_ui8ButtonStates = static_cast<uint8_t>(rom::GPIOPinRead(BUTTONS_GPIO_BASE, ALL_BUTTONS));
}
