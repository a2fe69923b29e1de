// What PinoutSet must leave on the main board, checked for both modules
// that provide it.
#pragma once

#include "regs/gpio.h"
#include "regs/memmap.h"
#include "seam/hw.h"
#include "tests/support/fixture.h"

namespace kxtest {

// The enables come first, one bit-band store per port A-Q in ascending order.
inline void expect_gpio_enables_first(const std::vector<Access> &trace) {
  const auto a = without_rom(trace);
  ASSERT_GE(a.size(), 15u);
  for (std::uint32_t i = 0; i < 15; ++i)
    EXPECT_EQ(a[i], W(clock_gate_alias(SYSCTL_PERIPH_GPIOA + i), 1)) << "port index " << i;
}

inline void expect_default_pinout(sim::Kx5810Eval &board) {
  sim::Kx5810 &mcu = board.mcu();
  sim::Machine &m = board.machine();
  EXPECT_TRUE(m.diagnostics().empty()) << m.diagnostics().front();
  for (unsigned bit = 0; bit < 4; ++bit) EXPECT_EQ(board.led(bit), 0) << "LED " << bit;
  // The four LED pins are dark outputs with 12 mA push-pull pads.
  for (auto [port, base, pins] : {std::tuple{'N', GPIO_PORTN_BASE, 0x03u}, std::tuple{'F', GPIO_PORTF_BASE, 0x11u}}) {
    for (unsigned pin = 0; pin < 8; ++pin) {
      if (!((pins >> pin) & 1)) continue;
      EXPECT_EQ(mcu.gpio(port).driven(pin), std::optional<bool>(false)) << port << pin;
    }
    EXPECT_EQ(m.bus().peek(base + GPIO_O_DR12R) & pins, pins) << port;  // 12 mA
    EXPECT_EQ(m.bus().peek(base + GPIO_O_ODR) & pins, 0u) << port;      // push-pull
  }
  // PD6: a pulled-down input.
  EXPECT_EQ(mcu.gpio('D').driven(6), std::nullopt);
  EXPECT_EQ(m.bus().peek(GPIO_PORTD_BASE + GPIO_O_PDR) & 0x40, 0x40u);
  EXPECT_FALSE(mcu.gpio('D').level(6));
  // PA0 and PA1 belong to UART0; the buttons are undriven inputs.
  EXPECT_EQ(mcu.gpio('A').function(0), 1u);
  EXPECT_EQ(mcu.gpio('A').function(1), 1u);
  EXPECT_EQ(mcu.gpio('J').driven(0), std::nullopt);
  EXPECT_EQ(mcu.gpio('J').driven(1), std::nullopt);
  EXPECT_EQ(m.bus().peek(GPIO_PORTJ_BASE + GPIO_O_DEN) & 0x03, 0x03u);
}

}  // namespace kxtest
