// Register access for tests that drive the models as firmware does. Every
// access is one processor access on the running machine's bus, as
// hw::read32 / hw::write32 make it: charged its bus cycles, recorded, gated
// by the block's clock and followed by an interrupt point. Checks that must
// not disturb the machine read through Bus::peek instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "regs/adc.h"
#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/nvic.h"
#include "regs/sysctl.h"
#include "seam/hw.h"
#include "sim/machine/machine.h"

namespace kxtest {

inline std::uint32_t reg_read(std::uint32_t addr) { return hw::read32(addr); }
inline void reg_write(std::uint32_t addr, std::uint32_t value) { hw::write32(addr, value); }
// Read-modify-write of some bits, two accesses.
inline void reg_set(std::uint32_t addr, std::uint32_t bits) { reg_write(addr, reg_read(addr) | bits); }
inline void reg_clear(std::uint32_t addr, std::uint32_t bits) { reg_write(addr, reg_read(addr) & ~bits); }

// Reads `addr` until `bits` are all set; false if they were not after
// `limit` reads.
inline bool poll_set(std::uint32_t addr, std::uint32_t bits, unsigned limit = 100000) {
  for (unsigned i = 0; i < limit; ++i)
    if ((reg_read(addr) & bits) == bits) return true;
  return false;
}

// ---- derived addresses and fields ------------------------------------------

// The address in a GPIO port's data window that reads or writes only `pins`.
constexpr std::uint32_t gpio_data(std::uint32_t port, std::uint32_t pins) { return port + GPIO_O_DATA + (pins << 2); }

// Field n of a register of 4-bit fields (GPIO port control, ADC steps,
// triggers and priorities).
constexpr std::uint32_t nibble(unsigned n, std::uint32_t value) { return value << (4 * n); }

// A register (ADC_O_X_*) of sample sequencer n of the converter at `base`.
constexpr std::uint32_t adc_seq(std::uint32_t base, unsigned n, std::uint32_t reg) {
  return base + ADC_O_SEQ + n * ADC_O_SEQ_STEP + reg;
}

// What the parts' models read in the device identification register: the
// device class and the revision each model chose.
constexpr std::uint32_t kKx5810Did0 = SYSCTL_DID0_CLASS_KX5810 | 0x0002;
constexpr std::uint32_t kKx4420Did0 = SYSCTL_DID0_CLASS_KX4420 | 0x0101;

// ---- peripheral clock gates ----------------------------------------------------

// The bit-band words of a peripheral's clock gate bit and of its ready bit.
constexpr std::uint32_t clock_gate_alias(std::uint32_t peripheral) {
  return bitband_alias(SYSCTL_BASE + SYSCTL_O_RCGC + sysctl_periph_group(peripheral), sysctl_periph_bit(peripheral));
}
constexpr std::uint32_t ready_alias(std::uint32_t peripheral) {
  return bitband_alias(SYSCTL_BASE + SYSCTL_O_PR + sysctl_periph_group(peripheral), sysctl_periph_bit(peripheral));
}

// Clock on: one store to the gate bit's alias, the other gates untouched.
inline void clock_on(std::uint32_t peripheral) { reg_write(clock_gate_alias(peripheral), 1); }
inline bool ready(std::uint32_t peripheral) { return reg_read(ready_alias(peripheral)) != 0; }

// ---- the interrupt controller --------------------------------------------------
// Peripheral interrupts by vector number (INT_*), one bit each in the NVIC's
// banks of 32. What the core holds is read through its registers only.

constexpr std::uint32_t nvic_word(std::uint32_t bank, unsigned vector) {
  return NVIC_BASE + bank + 4 * ((vector - INT_IRQ0) / 32);
}
constexpr std::uint32_t nvic_bit(unsigned vector) { return 1u << ((vector - INT_IRQ0) % 32); }

inline void irq_enable(unsigned vector) { reg_write(nvic_word(NVIC_O_ISER, vector), nvic_bit(vector)); }
// Clears the pending state; an interrupt line still high pends it again.
inline void irq_unpend(unsigned vector) { reg_write(nvic_word(NVIC_O_ICPR, vector), nvic_bit(vector)); }
// The set-pending bit, read without a processor access.
inline bool irq_pending(sim::Machine &m, unsigned vector) {
  return (m.bus().peek(nvic_word(NVIC_O_ISPR, vector)) & nvic_bit(vector)) != 0;
}

// ---- the KX5810's system clock --------------------------------------------------
// 120 MHz from the PLL on the main board's 25 MHz crystal: PLL input the
// main oscillator divided by N + 1 = 5, multiplier 96 (VCO 480 MHz), Q + 1
// = 2, system divider 2. In two steps, so that a test can choose the moment
// of the switch: first the crystal started and the PLL locked, the clock
// still on the internal oscillator; then the switch to the PLL, one write.

inline void lock_pll_for_120mhz() {
  reg_write(SYSCTL_BASE + SYSCTL_O_MOSCCTL, SYSCTL_MOSCCTL_OSCRNG);  // powered, crystal above 10 MHz
  ASSERT_TRUE(poll_set(SYSCTL_BASE + SYSCTL_O_RIS, SYSCTL_INT_MOSCPUP)) << "main oscillator never powered up";
  reg_write(SYSCTL_BASE + SYSCTL_O_RSCLKCFG, SYSCTL_RSCLKCFG_SRC_MOSC << SYSCTL_RSCLKCFG_PLLSRC_S);
  reg_write(SYSCTL_BASE + SYSCTL_O_PLLFREQ1, 4 | 1 << SYSCTL_PLLFREQ1_Q_S);
  reg_write(SYSCTL_BASE + SYSCTL_O_PLLFREQ0, 96 | SYSCTL_PLLFREQ0_PLLPWR);
  ASSERT_TRUE(poll_set(SYSCTL_BASE + SYSCTL_O_PLLSTAT, SYSCTL_PLLSTAT_LOCK)) << "PLL never locked";
}

inline void run_from_pll() {
  reg_write(SYSCTL_BASE + SYSCTL_O_RSCLKCFG,
            SYSCTL_RSCLKCFG_SRC_MOSC << SYSCTL_RSCLKCFG_PLLSRC_S | SYSCTL_RSCLKCFG_USEPLL | 1);
}

inline void clock_120mhz_from_pll() {
  lock_pll_for_120mhz();
  run_from_pll();
}

}  // namespace kxtest
