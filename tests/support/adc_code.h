// What the board's ADC makes of a voltage, for tests that check printed
// conversions: floor(v / 3.3 V x 4096), at most 4095.
#pragma once

#include <cmath>

namespace kxtest {

inline unsigned adc_code(double volts) {
  const double code = std::floor(volts / 3.3 * 4096);
  return code <= 0 ? 0 : code >= 4095 ? 4095 : static_cast<unsigned>(code);
}

}  // namespace kxtest
