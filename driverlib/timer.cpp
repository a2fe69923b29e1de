/*
 * Drives a timer block through its base address, holding no state outside the registers.
 * TimerConfigure stops both subtimers and leaves them stopped, so load, match and interrupt
 * settings can follow before TimerEnable starts them. Subtimer selectors are wide bit patterns
 * that each function cuts down to the bits its register needs.
 */
#include "driverlib/timer.h"

#include "driverlib/device.h"
#include "regs/timer.h"
#include "seam/hw.h"

extern "C" void TimerConfigure(uint32_t ui32Base, uint32_t ui32Config) {
  // Both halves stop first, so the width and modes never change under a running count.
  hw::write32(ui32Base + TIMER_O_CTL, hw::read32(ui32Base + TIMER_O_CTL) & ~(TIMER_CTL_TAEN | TIMER_CTL_TBEN));
  hw::write32(ui32Base + TIMER_O_CFG, ui32Config >> TIMER_CFGWORD_CFG_S);
  uint32_t ui32AMode;
  uint32_t ui32BMode;
  if (device::isKX5810()) {
    // Bits 19:16 and 23:20 of the word go to mode register bits 15:12.
    ui32AMode = (ui32Config & 0xFF) | ((ui32Config >> 4) & 0xF000);
    // A word of 0x00A50000 gives A 0x5000 (shifted by 4) and B 0xA000 (shifted by 8).
    ui32BMode = ((ui32Config >> TIMER_CFGWORD_B_S) & 0xFF) | ((ui32Config >> 8) & 0xF000);
  } else {
    // Bits 23:16 of the word are dropped on this device.
    ui32AMode = ui32Config & 0xFF;
    ui32BMode = (ui32Config >> TIMER_CFGWORD_B_S) & 0xFF;
  }
  // The mode registers are overwritten, not merged, so earlier mode bits do not survive.
  hw::write32(ui32Base + TIMER_O_TAMR, ui32AMode | TIMER_MR_CONFIGURED);
  hw::write32(ui32Base + TIMER_O_TBMR, ui32BMode | TIMER_MR_CONFIGURED);
}

extern "C" void TimerLoadSet(uint32_t ui32Base, uint32_t ui32Timer, uint32_t ui32Value) {
  // Two separate tests let TIMER_BOTH store the same value in both halves.
  if (ui32Timer & TIMER_A) hw::write32(ui32Base + TIMER_O_TAILR, ui32Value);
  if (ui32Timer & TIMER_B) hw::write32(ui32Base + TIMER_O_TBILR, ui32Value);
}

extern "C" void TimerMatchSet(uint32_t ui32Base, uint32_t ui32Timer, uint32_t ui32Value) {
  if (ui32Timer & TIMER_A) hw::write32(ui32Base + TIMER_O_TAMATCHR, ui32Value);
  if (ui32Timer & TIMER_B) hw::write32(ui32Base + TIMER_O_TBMATCHR, ui32Value);
}

extern "C" void TimerEnable(uint32_t ui32Base, uint32_t ui32Timer) {
  // Without the mask, TIMER_A's 0xFF would set every bit in the control register's low byte.
  hw::write32(ui32Base + TIMER_O_CTL,
              hw::read32(ui32Base + TIMER_O_CTL) | (ui32Timer & (TIMER_CTL_TAEN | TIMER_CTL_TBEN)));
}

extern "C" void TimerIntEnable(uint32_t ui32Base, uint32_t ui32IntFlags) {
  hw::write32(ui32Base + TIMER_O_IMR, hw::read32(ui32Base + TIMER_O_IMR) | ui32IntFlags);
}

extern "C" void TimerIntClear(uint32_t ui32Base, uint32_t ui32IntFlags) {
  // Written without a read, so only the flags passed in are acknowledged and other pending ones
  // stay.
  hw::write32(ui32Base + TIMER_O_ICR, ui32IntFlags);
}

extern "C" void TimerControlTrigger(uint32_t ui32Base, uint32_t ui32Timer, bool bEnable) {
  constexpr uint32_t kAdcEvents = TIMER_ADCEV_TATOADCEN | TIMER_ADCEV_TBTOADCEN;
  constexpr uint32_t kTriggers = TIMER_CTL_TAOTE | TIMER_CTL_TBOTE;
  // The KX5810 has an additional ADC event register, which is switched together with the trigger
  // bits in the control register.
  if (device::isKX5810()) {
    if (bEnable) {
      hw::write32(ui32Base + TIMER_O_ADCEV, hw::read32(ui32Base + TIMER_O_ADCEV) | (ui32Timer & kAdcEvents));
    } else {
      hw::write32(ui32Base + TIMER_O_ADCEV, hw::read32(ui32Base + TIMER_O_ADCEV) & ~(ui32Timer & kAdcEvents));
    }
  }
  if (bEnable) {
    hw::write32(ui32Base + TIMER_O_CTL, hw::read32(ui32Base + TIMER_O_CTL) | (ui32Timer & kTriggers));
  } else {
    hw::write32(ui32Base + TIMER_O_CTL, hw::read32(ui32Base + TIMER_O_CTL) & ~(ui32Timer & kTriggers));
  }
}
