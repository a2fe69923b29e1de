#include "bsp/kx4420-eval/rtos_hw_drivers.h"

#include "driverlib/gpio.h"
#include "driverlib/rom.h"

namespace {

constexpr uint32_t PORTA = 0x40004000;
constexpr uint32_t PORTD = 0x40007000;
constexpr uint32_t PORTF = 0x40025000;

// Clock gates of GPIO ports A-F, in the order they are enabled.
constexpr uint32_t g_pui32GPIOPeriphs[6] = {0xF0000800, 0xF0000801, 0xF0000802,
                                            0xF0000803, 0xF0000804, 0xF0000805};

constexpr uint32_t PINCFG_PA0_UART0_RX = 0x00000001;
constexpr uint32_t PINCFG_PA1_UART0_TX = 0x00000401;

constexpr uint8_t PINS_UART0 = 0x03;    // PA0, PA1
constexpr uint8_t PINS_USB = 0x30;      // PD4, PD5
constexpr uint8_t PINS_LOCKED = 0x01;   // PF0
constexpr uint8_t PINS_INPUTS = 0x11;   // PF0, PF4: nothing reads them
constexpr uint8_t PINS_RGB = 0x0E;      // PF1, PF2, PF3

constexpr uint32_t DRIVE_12MA = 0x77;
constexpr uint32_t PIN_PUSH_PULL = 0x08;

// Pin mask of each element, by LED bit.
constexpr uint8_t g_pui8LEDPins[3] = {0x02, 0x04, 0x08};  // red PF1, blue PF2, green PF3

}  // namespace

extern "C" void PinoutSet(bool bUSB) {
  for (uint32_t ui32Periph : g_pui32GPIOPeriphs) rom::SysCtlPeripheralEnable(ui32Periph);

  rom::GPIOPinConfigure(PINCFG_PA0_UART0_RX);
  rom::GPIOPinConfigure(PINCFG_PA1_UART0_TX);
  rom::GPIOPinTypeUART(PORTA, PINS_UART0);

  if (bUSB) rom::GPIOPinTypeUSBAnalog(PORTD, PINS_USB);

  // PF0's configuration is protected until unlocked and committed.
  GPIOUnlockPin(PORTF, PINS_LOCKED);

  rom::GPIOPinTypeGPIOInput(PORTF, PINS_INPUTS);
  rom::GPIOPinWrite(PORTF, PINS_INPUTS, 0);

  rom::GPIOPinTypeGPIOOutput(PORTF, PINS_RGB);
  GPIOPadConfigSet(PORTF, PINS_RGB, DRIVE_12MA, PIN_PUSH_PULL);
  rom::GPIOPinWrite(PORTF, PINS_RGB, 0);
}

extern "C" void LEDWrite(uint32_t ui32LEDMask, uint32_t ui32LEDValue) {
  for (uint32_t ui32Bit = 0; ui32Bit < 3; ui32Bit++) {
    if (ui32LEDMask & (1u << ui32Bit)) {
      const uint8_t ui8Pin = g_pui8LEDPins[ui32Bit];
      rom::GPIOPinWrite(PORTF, ui8Pin, (ui32LEDValue & (1u << ui32Bit)) ? ui8Pin : 0);
    }
  }
}

extern "C" void LEDRead(uint32_t *pui32LEDValue) {
  *pui32LEDValue = 0;
  // One read of the three element pins: a consistent snapshot.
  const int32_t i32GPIOValue = rom::GPIOPinRead(PORTF, PINS_RGB);
  *pui32LEDValue = static_cast<uint32_t>(i32GPIOValue & PINS_RGB) >> 1;
}
