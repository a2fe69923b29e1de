#include "bsp/kx4420-eval/rtos_hw_drivers.h"

#include "driverlib/gpio.h"
#include "driverlib/rom.h"
#include "regs/memmap.h"

namespace {

// Clock gates of GPIO ports A-F, in the order they are enabled.
constexpr uint32_t g_pui32GPIOPeriphs[6] = {SYSCTL_PERIPH_GPIOA, SYSCTL_PERIPH_GPIOB, SYSCTL_PERIPH_GPIOC,
                                            SYSCTL_PERIPH_GPIOD, SYSCTL_PERIPH_GPIOE, SYSCTL_PERIPH_GPIOF};

constexpr uint8_t PINS_UART0 = GPIO_PIN_0 | GPIO_PIN_1;             // PA0, PA1
constexpr uint8_t PINS_USB = GPIO_PIN_4 | GPIO_PIN_5;               // PD4, PD5
constexpr uint8_t PINS_LOCKED = GPIO_PIN_0;                         // PF0
constexpr uint8_t PINS_INPUTS = GPIO_PIN_0 | GPIO_PIN_4;            // PF0, PF4: nothing reads them
constexpr uint8_t PINS_RGB = GPIO_PIN_1 | GPIO_PIN_2 | GPIO_PIN_3;  // PF1, PF2, PF3

// Pin mask of each element, by LED bit.
constexpr uint8_t g_pui8LEDPins[3] = {GPIO_PIN_1, GPIO_PIN_2, GPIO_PIN_3};  // red, blue, green

}  // namespace

extern "C" void PinoutSet(bool bUSB) {
  for (uint32_t ui32Periph : g_pui32GPIOPeriphs) rom::SysCtlPeripheralEnable(ui32Periph);

  rom::GPIOPinConfigure(GPIO_PA0_U0RX);
  rom::GPIOPinConfigure(GPIO_PA1_U0TX);
  rom::GPIOPinTypeUART(GPIO_PORTA_BASE, PINS_UART0);

  if (bUSB) rom::GPIOPinTypeUSBAnalog(GPIO_PORTD_BASE, PINS_USB);

  // PF0's configuration is protected until unlocked and committed.
  GPIOUnlockPin(GPIO_PORTF_BASE, PINS_LOCKED);

  rom::GPIOPinTypeGPIOInput(GPIO_PORTF_BASE, PINS_INPUTS);
  rom::GPIOPinWrite(GPIO_PORTF_BASE, PINS_INPUTS, 0);

  rom::GPIOPinTypeGPIOOutput(GPIO_PORTF_BASE, PINS_RGB);
  GPIOPadConfigSet(GPIO_PORTF_BASE, PINS_RGB, GPIO_STRENGTH_12MA, GPIO_PIN_TYPE_STD);
  rom::GPIOPinWrite(GPIO_PORTF_BASE, PINS_RGB, 0);
}

extern "C" void LEDWrite(uint32_t ui32LEDMask, uint32_t ui32LEDValue) {
  for (uint32_t ui32Bit = 0; ui32Bit < 3; ui32Bit++) {
    if (ui32LEDMask & (1u << ui32Bit)) {
      const uint8_t ui8Pin = g_pui8LEDPins[ui32Bit];
      rom::GPIOPinWrite(GPIO_PORTF_BASE, ui8Pin, (ui32LEDValue & (1u << ui32Bit)) ? ui8Pin : 0);
    }
  }
}

extern "C" void LEDRead(uint32_t *pui32LEDValue) {
  *pui32LEDValue = 0;
  // One read of the three element pins: a consistent snapshot. PF1 to PF3
  // give LED bits 0 to 2.
  const int32_t i32GPIOValue = rom::GPIOPinRead(GPIO_PORTF_BASE, PINS_RGB);
  *pui32LEDValue = static_cast<uint32_t>(i32GPIOValue & PINS_RGB) >> 1;
}
