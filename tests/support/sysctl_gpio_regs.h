// Register and port addresses the system control and GPIO tests use; the
// fixtures are the shared ones.
#pragma once

#include <cstdint>

#include "tests/support/fixture.h"

namespace kxtest {

// System control
constexpr std::uint32_t DID0 = 0x400FE000;
constexpr std::uint32_t RIS = 0x400FE050;
constexpr std::uint32_t GPIOHBCTL = 0x400FE06C;
constexpr std::uint32_t MOSCCTL = 0x400FE07C;
constexpr std::uint32_t RSCLKCFG = 0x400FE0B0;
constexpr std::uint32_t MEMTIM0 = 0x400FE0C0;
constexpr std::uint32_t PLLFREQ0 = 0x400FE160;
constexpr std::uint32_t PLLFREQ1 = 0x400FE164;
constexpr std::uint32_t PLLSTAT = 0x400FE168;
constexpr std::uint32_t RCGCGPIO = 0x400FE608;
constexpr std::uint32_t KX5810_DID0 = 0x100A0002;  // what the model reads
constexpr std::uint32_t KX4420_DID0 = 0x10050101;  // with the KX4420 knob

// Ports
constexpr std::uint32_t PORTA = 0x40004000, PORTD = 0x40007000, PORTE = 0x40024000, PORTF = 0x40025000,
                        PORTJ = 0x4003D000, PORTN = 0x40064000;
constexpr std::uint32_t PORTA_AHB = 0x40058000;

}  // namespace kxtest
