#include "driverlib/gpio.h"

#include "seam/hw.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"

namespace {

// Direction mode
constexpr uint32_t DIR_MODE_OUT = 0x1;
constexpr uint32_t DIR_MODE_HW = 0x2;

// Drive word
constexpr uint32_t STRENGTH_2MA = 0x01;
constexpr uint32_t STRENGTH_4MA = 0x02;
constexpr uint32_t STRENGTH_8MA = 0x04;
constexpr uint32_t STRENGTH_SLEW = 0x08;
constexpr uint32_t STRENGTH_12MA = 0x10;
constexpr uint32_t STRENGTH_EXT_S = 5;
constexpr uint32_t STRENGTH_EXT_M = 0x3;

// Pin-type word
constexpr uint32_t TYPE_OD = 0x001;
constexpr uint32_t TYPE_WPU = 0x002;
constexpr uint32_t TYPE_WPD = 0x004;
constexpr uint32_t TYPE_DIGITAL = 0x008;
constexpr uint32_t TYPE_WAKE_HIGH = 0x200;
constexpr uint32_t TYPE_WAKE_M = 0x300;
constexpr uint32_t TYPE_ANALOG = 0x000;
constexpr uint32_t TYPE_STD = TYPE_DIGITAL;

// Interrupt type word
constexpr uint32_t INT_BOTH_EDGES = 0x00001;
constexpr uint32_t INT_LEVEL = 0x00002;
constexpr uint32_t INT_HIGH_RISING = 0x00004;
constexpr uint32_t INT_DISCRETE = 0x10000;

// Pin-configuration word
constexpr uint32_t PINCFG_PORT_S = 16;
constexpr uint32_t PINCFG_SHIFT_S = 8;
constexpr uint32_t PINCFG_FUNC_M = 0xF;

bool isKX4420() { return (hw::read32(SYSCTL_BASE + SYSCTL_O_DID0) & SYSCTL_DID0_CLASS_M) == SYSCTL_DID0_CLASS_KX4420; }

// The set-or-clear step: one read and one write of the register.
void setOrClear(uint32_t ui32Reg, uint32_t ui32Bits, bool bSet) {
  if (bSet) {
    hw::write32(ui32Reg, hw::read32(ui32Reg) | ui32Bits);
  } else {
    hw::write32(ui32Reg, hw::read32(ui32Reg) & ~ui32Bits);
  }
}

}  // namespace

extern "C" const uint32_t g_pui32GPIOBaseAddrs[36] = {
    0x40004000, 0x40058000,  // A
    0x40005000, 0x40059000,  // B
    0x40006000, 0x4005A000,  // C
    0x40007000, 0x4005B000,  // D
    0x40024000, 0x4005C000,  // E
    0x40025000, 0x4005D000,  // F
    0x40026000, 0x4005E000,  // G
    0x40027000, 0x4005F000,  // H
    0x4003D000, 0x40060000,  // J
    0x40061000, 0x40061000,  // K
    0x40062000, 0x40062000,  // L
    0x40063000, 0x40063000,  // M
    0x40064000, 0x40064000,  // N
    0x40065000, 0x40065000,  // P
    0x40066000, 0x40066000,  // Q
    0x40067000, 0x40067000,  // R
    0x40068000, 0x40068000,  // S
    0x40069000, 0x40069000,  // T
};

extern "C" void GPIODirModeSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32PinIO) {
  setOrClear(ui32Port + GPIO_O_DIR, ui8Pins, ui32PinIO & DIR_MODE_OUT);
  setOrClear(ui32Port + GPIO_O_AFSEL, ui8Pins, ui32PinIO & DIR_MODE_HW);
}

extern "C" void GPIOPadConfigSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32Strength, uint32_t ui32PinType) {
  if (!isKX4420()) {
    const uint32_t ui32Ext = (ui32Strength >> STRENGTH_EXT_S) & STRENGTH_EXT_M;
    for (uint8_t ui8Bit = 0; ui8Bit < 8; ui8Bit++) {
      if (ui8Pins & (1u << ui8Bit)) {
        hw::write32(ui32Port + GPIO_O_PC, hw::read32(ui32Port + GPIO_O_PC) & ~(3u << (2 * ui8Bit)));
        hw::write32(ui32Port + GPIO_O_PC, hw::read32(ui32Port + GPIO_O_PC) | (ui32Ext << (2 * ui8Bit)));
      }
    }
  }

  setOrClear(ui32Port + GPIO_O_DR2R, ui8Pins, ui32Strength & STRENGTH_2MA);
  setOrClear(ui32Port + GPIO_O_DR4R, ui8Pins, ui32Strength & STRENGTH_4MA);
  setOrClear(ui32Port + GPIO_O_DR8R, ui8Pins, ui32Strength & STRENGTH_8MA);
  setOrClear(ui32Port + GPIO_O_SLR, ui8Pins, ui32Strength & STRENGTH_SLEW);

  if (!isKX4420()) {
    setOrClear(ui32Port + GPIO_O_DR12R, ui8Pins, ui32Strength & STRENGTH_12MA);
  }

  setOrClear(ui32Port + GPIO_O_ODR, ui8Pins, ui32PinType & TYPE_OD);
  setOrClear(ui32Port + GPIO_O_PUR, ui8Pins, ui32PinType & TYPE_WPU);
  setOrClear(ui32Port + GPIO_O_PDR, ui8Pins, ui32PinType & TYPE_WPD);
  setOrClear(ui32Port + GPIO_O_DEN, ui8Pins, ui32PinType & TYPE_DIGITAL);

  if (!isKX4420()) {
    setOrClear(ui32Port + GPIO_O_WAKELVL, ui8Pins, ui32PinType & TYPE_WAKE_HIGH);
    setOrClear(ui32Port + GPIO_O_WAKEPEN, ui8Pins, ui32PinType & TYPE_WAKE_M);
  }

  setOrClear(ui32Port + GPIO_O_AMSEL, ui8Pins, ui32PinType == TYPE_ANALOG);
}

extern "C" void GPIOPinConfigure(uint32_t ui32PinConfig) {
  const uint32_t ui32PortIdx = (ui32PinConfig >> PINCFG_PORT_S) & 0xFF;
  const uint32_t ui32Base = (hw::read32(SYSCTL_BASE + SYSCTL_O_GPIOHBCTL) & (1u << ui32PortIdx))
                                ? g_pui32GPIOBaseAddrs[2 * ui32PortIdx + 1]
                                : g_pui32GPIOBaseAddrs[2 * ui32PortIdx];
  const uint32_t ui32Shift = (ui32PinConfig >> PINCFG_SHIFT_S) & 0xFF;
  hw::write32(ui32Base + GPIO_O_PCTL, (hw::read32(ui32Base + GPIO_O_PCTL) & ~(0xFu << ui32Shift)) |
                                           ((ui32PinConfig & PINCFG_FUNC_M) << ui32Shift));
}

extern "C" void GPIOPinTypeADC(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, 0);
  GPIOPadConfigSet(ui32Port, ui8Pins, STRENGTH_2MA, TYPE_ANALOG);
}

extern "C" void GPIOPinTypeEthernetLED(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, 0x66, TYPE_STD);  // 4 and 8 mA, extension 3
}

extern "C" void GPIOPinTypeTimer(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, STRENGTH_2MA, TYPE_STD);
}

extern "C" void GPIOPinTypeUART(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, STRENGTH_2MA, TYPE_STD);
}

extern "C" void GPIOPinTypeGPIOInput(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, 0);
  GPIOPadConfigSet(ui32Port, ui8Pins, STRENGTH_2MA, TYPE_STD);
}

extern "C" void GPIOPinTypeGPIOOutput(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, DIR_MODE_OUT);
  GPIOPadConfigSet(ui32Port, ui8Pins, STRENGTH_2MA, TYPE_STD);
}

extern "C" void GPIOPinTypeUSBDigital(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, STRENGTH_2MA, TYPE_STD);
}

extern "C" void GPIOPinTypeUSBAnalog(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, STRENGTH_2MA, TYPE_ANALOG);
}

extern "C" void GPIOPinWrite(uint32_t ui32Port, uint8_t ui8Pins, uint8_t ui8Val) {
  hw::write32(ui32Port + (uint32_t{ui8Pins} << 2), ui8Val);
}

extern "C" int32_t GPIOPinRead(uint32_t ui32Port, uint8_t ui8Pins) {
  return static_cast<int32_t>(hw::read32(ui32Port + (uint32_t{ui8Pins} << 2)));
}

extern "C" void GPIOUnlockPin(uint32_t ui32Port, uint8_t ui8Pins) {
  hw::write32(ui32Port + GPIO_O_LOCK, GPIO_LOCK_KEY);
  hw::write32(ui32Port + GPIO_O_CR, hw::read32(ui32Port + GPIO_O_CR) | ui8Pins);
}

extern "C" void GPIOIntTypeSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32IntType) {
  setOrClear(ui32Port + GPIO_O_IBE, ui8Pins, ui32IntType & INT_BOTH_EDGES);
  setOrClear(ui32Port + GPIO_O_IS, ui8Pins, ui32IntType & INT_LEVEL);
  setOrClear(ui32Port + GPIO_O_IEV, ui8Pins, ui32IntType & INT_HIGH_RISING);
  setOrClear(ui32Port + GPIO_O_SI, GPIO_SI_SUM, ui32IntType & INT_DISCRETE);
}

extern "C" void GPIOIntEnable(uint32_t ui32Port, uint32_t ui32IntFlags) {
  hw::write32(ui32Port + GPIO_O_IM, hw::read32(ui32Port + GPIO_O_IM) | ui32IntFlags);
}

extern "C" uint32_t GPIOIntStatus(uint32_t ui32Port, bool bMasked) {
  if (bMasked) return hw::read32(ui32Port + GPIO_O_MIS);
  return hw::read32(ui32Port + GPIO_O_RIS);
}

extern "C" void GPIOIntClear(uint32_t ui32Port, uint32_t ui32IntFlags) {
  hw::write32(ui32Port + GPIO_O_ICR, ui32IntFlags);
}
