/*
 * Sets up and operates GPIO pins through their port registers. The GPIOPinType functions each
 * combine a direction mode with a pad setting, while GPIOPinConfigure separately picks which
 * peripheral function a pin carries. Configuration words are coded so that one bit, or one masked
 * group, decides one register, and setOrClear applies it to all the pins in the mask. The port's
 * clock must be enabled first, and a protected pin must be unlocked before it is configured.
 */
#include "driverlib/gpio.h"

#include "driverlib/device.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "seam/hw.h"

namespace {

// The set-or-clear step: one read and one write of the register.
void setOrClear(uint32_t ui32Reg, uint32_t ui32Bits, bool bSet) {
  if (bSet) {
    hw::write32(ui32Reg, hw::read32(ui32Reg) | ui32Bits);
  } else {
    hw::write32(ui32Reg, hw::read32(ui32Reg) & ~ui32Bits);
  }
}

}  // namespace

// Two entries per port index, so index 5 (port F) has entries 10 and 11. Ports K to T repeat their
// address, which lets GPIOPinConfigure index every port alike.
extern "C" const uint32_t g_pui32GPIOBaseAddrs[36] = {
    GPIO_PORTA_BASE, GPIO_PORTA_AHB_BASE, GPIO_PORTB_BASE, GPIO_PORTB_AHB_BASE, GPIO_PORTC_BASE, GPIO_PORTC_AHB_BASE,
    GPIO_PORTD_BASE, GPIO_PORTD_AHB_BASE, GPIO_PORTE_BASE, GPIO_PORTE_AHB_BASE, GPIO_PORTF_BASE, GPIO_PORTF_AHB_BASE,
    GPIO_PORTG_BASE, GPIO_PORTG_AHB_BASE, GPIO_PORTH_BASE, GPIO_PORTH_AHB_BASE, GPIO_PORTJ_BASE, GPIO_PORTJ_AHB_BASE,
    GPIO_PORTK_BASE, GPIO_PORTK_BASE,     GPIO_PORTL_BASE, GPIO_PORTL_BASE,     GPIO_PORTM_BASE, GPIO_PORTM_BASE,
    GPIO_PORTN_BASE, GPIO_PORTN_BASE,     GPIO_PORTP_BASE, GPIO_PORTP_BASE,     GPIO_PORTQ_BASE, GPIO_PORTQ_BASE,
    GPIO_PORTR_BASE, GPIO_PORTR_BASE,     GPIO_PORTS_BASE, GPIO_PORTS_BASE,     GPIO_PORTT_BASE, GPIO_PORTT_BASE,
};

// The masked word converts to bool: GPIO_DIR_MODE_HW (0x2) clears the direction bit and sets the
// alternate function bit, and GPIO_DIR_MODE_IN clears both.
extern "C" void GPIODirModeSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32PinIO) {
  setOrClear(ui32Port + GPIO_O_DIR, ui8Pins, ui32PinIO & GPIO_DIR_MODE_OUT);
  setOrClear(ui32Port + GPIO_O_AFSEL, ui8Pins, ui32PinIO & GPIO_DIR_MODE_HW);
}

// Rewrites the pins' complete pad set-up, so nothing from an earlier call survives: a pull-up not
// named in ui32PinType is switched off.
extern "C" void GPIOPadConfigSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32Strength, uint32_t ui32PinType) {
  if (!device::isKX4420()) {
    const uint32_t ui32Ext = (ui32Strength >> GPIO_DRIVE_EXT_S) & GPIO_PC_DRIVE_M;
    // The extension is a multi-bit field per pin, so it cannot go through setOrClear. Each
    // selected pin's field is cleared, then filled, and passes through zero in between.
    for (uint8_t ui8Bit = 0; ui8Bit < GPIO_PORT_PINS; ui8Bit++) {
      if (ui8Pins & (1u << ui8Bit)) {
        hw::write32(ui32Port + GPIO_O_PC,
                    hw::read32(ui32Port + GPIO_O_PC) & ~(GPIO_PC_DRIVE_M << (GPIO_PC_DRIVE_BITS * ui8Bit)));
        hw::write32(ui32Port + GPIO_O_PC,
                    hw::read32(ui32Port + GPIO_O_PC) | (ui32Ext << (GPIO_PC_DRIVE_BITS * ui8Bit)));
      }
    }
  }

  setOrClear(ui32Port + GPIO_O_DR2R, ui8Pins, ui32Strength & GPIO_DRIVE_2MA);
  setOrClear(ui32Port + GPIO_O_DR4R, ui8Pins, ui32Strength & GPIO_DRIVE_4MA);
  setOrClear(ui32Port + GPIO_O_DR8R, ui8Pins, ui32Strength & GPIO_DRIVE_8MA);
  setOrClear(ui32Port + GPIO_O_SLR, ui8Pins, ui32Strength & GPIO_DRIVE_SLEW);

  // On the KX4420 the 12 mA bit and the extension are dropped, so GPIO_STRENGTH_12MA there sets
  // just the 2, 4 and 8 mA bits.
  if (!device::isKX4420()) {
    setOrClear(ui32Port + GPIO_O_DR12R, ui8Pins, ui32Strength & GPIO_DRIVE_12MA);
  }

  setOrClear(ui32Port + GPIO_O_ODR, ui8Pins, ui32PinType & GPIO_TYPE_OPEN_DRAIN);
  setOrClear(ui32Port + GPIO_O_PUR, ui8Pins, ui32PinType & GPIO_TYPE_PULL_UP);
  setOrClear(ui32Port + GPIO_O_PDR, ui8Pins, ui32PinType & GPIO_TYPE_PULL_DOWN);
  setOrClear(ui32Port + GPIO_O_DEN, ui8Pins, ui32PinType & GPIO_TYPE_DIGITAL);

  if (!device::isKX4420()) {
    // 0x200 enables wake on high, since it lies within both masks; 0x100 enables wake with the
    // level bit clear.
    setOrClear(ui32Port + GPIO_O_WAKELVL, ui8Pins, ui32PinType & GPIO_TYPE_WAKE_HIGH);
    setOrClear(ui32Port + GPIO_O_WAKEPEN, ui8Pins, ui32PinType & GPIO_TYPE_WAKE_M);
  }

  // Analog is the absence of all type bits, so this compares the whole word instead of testing a
  // bit.
  setOrClear(ui32Port + GPIO_O_AMSEL, ui8Pins, ui32PinType == GPIO_PIN_TYPE_ANALOG);
}

// Selects the function but does not hand the pin over; a GPIOPinType call that uses
// GPIO_DIR_MODE_HW does that. GPIO_PF4_EN0LED1 decodes to port 5, shift 16, function 5, so 5 goes
// into bits 19:16 of port F's control register.
extern "C" void GPIOPinConfigure(uint32_t ui32PinConfig) {
  const uint32_t ui32PortIdx = (ui32PinConfig >> GPIO_PINCFG_PORT_S) & 0xFF;
  // The word holds a port index, not an address, so the bus currently selected for that port
  // decides which base to use.
  const uint32_t ui32Base = (hw::read32(SYSCTL_BASE + SYSCTL_O_GPIOHBCTL) & (1u << ui32PortIdx))
                                ? g_pui32GPIOBaseAddrs[2 * ui32PortIdx + 1]
                                : g_pui32GPIOBaseAddrs[2 * ui32PortIdx];
  const uint32_t ui32Shift = (ui32PinConfig >> GPIO_PINCFG_SHIFT_S) & 0xFF;
  hw::write32(ui32Base + GPIO_O_PCTL, (hw::read32(ui32Base + GPIO_O_PCTL) & ~(GPIO_PCTL_FUNC_M << ui32Shift)) |
                                          ((ui32PinConfig & GPIO_PCTL_FUNC_M) << ui32Shift));
}

extern "C" void GPIOPinTypeADC(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, GPIO_DIR_MODE_IN);
  GPIOPadConfigSet(ui32Port, ui8Pins, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_ANALOG);
}

extern "C" void GPIOPinTypeEthernetLED(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, GPIO_DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, GPIO_STRENGTH_ETH_LED, GPIO_PIN_TYPE_STD);
}

extern "C" void GPIOPinTypeTimer(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, GPIO_DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_STD);
}

extern "C" void GPIOPinTypeUART(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, GPIO_DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_STD);
}

// Leaves the pins without a pull; a caller that wants one calls GPIOPadConfigSet afterwards.
extern "C" void GPIOPinTypeGPIOInput(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, GPIO_DIR_MODE_IN);
  GPIOPadConfigSet(ui32Port, ui8Pins, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_STD);
}

// Sets 2 mA drive, so a stronger drive must be set after this call, not before.
extern "C" void GPIOPinTypeGPIOOutput(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, GPIO_DIR_MODE_OUT);
  GPIOPadConfigSet(ui32Port, ui8Pins, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_STD);
}

extern "C" void GPIOPinTypeUSBDigital(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, GPIO_DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_STD);
}

// Peripheral mode with the digital pad function off and the analog one on.
extern "C" void GPIOPinTypeUSBAnalog(uint32_t ui32Port, uint8_t ui8Pins) {
  GPIODirModeSet(ui32Port, ui8Pins, GPIO_DIR_MODE_HW);
  GPIOPadConfigSet(ui32Port, ui8Pins, GPIO_STRENGTH_2MA, GPIO_PIN_TYPE_ANALOG);
}

// The pin mask is part of the address, so the port changes just those pins without a
// read-modify-write. ui8Val uses pin positions too: pins 0x03 with value 0x02 raise pin 1 and
// lower pin 0.
extern "C" void GPIOPinWrite(uint32_t ui32Port, uint8_t ui8Pins, uint8_t ui8Val) {
  hw::write32(ui32Port + (uint32_t{ui8Pins} << GPIO_DATA_PINS_S), ui8Val);
}

// Levels stay at their pin positions, so a high pin 4 reads 0x10, not 1; compare with zero or the
// mask.
extern "C" int32_t GPIOPinRead(uint32_t ui32Port, uint8_t ui8Pins) {
  return static_cast<int32_t>(hw::read32(ui32Port + (uint32_t{ui8Pins} << GPIO_DATA_PINS_S)));
}

// The key must be written first, as the commit register ignores writes while locked. The new
// commit bits are added to those already set.
extern "C" void GPIOUnlockPin(uint32_t ui32Port, uint8_t ui8Pins) {
  hw::write32(ui32Port + GPIO_O_LOCK, GPIO_LOCK_KEY);
  hw::write32(ui32Port + GPIO_O_CR, hw::read32(ui32Port + GPIO_O_CR) | ui8Pins);
}

extern "C" void GPIOIntTypeSet(uint32_t ui32Port, uint8_t ui8Pins, uint32_t ui32IntType) {
  setOrClear(ui32Port + GPIO_O_IBE, ui8Pins, ui32IntType & GPIO_INTTYPE_BOTH);
  setOrClear(ui32Port + GPIO_O_IS, ui8Pins, ui32IntType & GPIO_INTTYPE_LEVEL);
  setOrClear(ui32Port + GPIO_O_IEV, ui8Pins, ui32IntType & GPIO_INTTYPE_HIGH);
  // This bit belongs to the whole port, so each call sets or clears it for the other pins too.
  setOrClear(ui32Port + GPIO_O_SI, GPIO_SI_SUM, ui32IntType & GPIO_DISCRETE_INT);
}

// Pending flags are not cleared here; call GPIOIntClear first if an earlier edge must not fire.
extern "C" void GPIOIntEnable(uint32_t ui32Port, uint32_t ui32IntFlags) {
  hw::write32(ui32Port + GPIO_O_IM, hw::read32(ui32Port + GPIO_O_IM) | ui32IntFlags);
}

// The raw status also shows pins whose interrupt is not enabled.
extern "C" uint32_t GPIOIntStatus(uint32_t ui32Port, bool bMasked) {
  if (bMasked) return hw::read32(ui32Port + GPIO_O_MIS);
  return hw::read32(ui32Port + GPIO_O_RIS);
}

// Writes just the given flags, so other pins' pending interrupts remain.
extern "C" void GPIOIntClear(uint32_t ui32Port, uint32_t ui32IntFlags) {
  hw::write32(ui32Port + GPIO_O_ICR, ui32IntFlags);
}
