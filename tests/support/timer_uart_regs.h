// Addresses and peripheral identifiers the timer and UART tests use; the
// fixtures are the shared ones.
#pragma once

#include <cstdint>

#include "tests/support/fixture.h"

namespace kxtest {

constexpr std::uint32_t kTimer0 = 0x40030000;
constexpr std::uint32_t kUart0 = 0x4000C000;
constexpr std::uint32_t kPeriphTimer0 = 0xF0000400;
constexpr std::uint32_t kPeriphUart0 = 0xF0001800;
constexpr std::uint32_t kPeriphGpioA = 0xF0000800;
constexpr std::uint32_t kPeriphGpioL = 0xF000080A;

}  // namespace kxtest
