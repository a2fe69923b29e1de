// The format language shared by the console printer and the bounded string
// formatter: ordinary runs, "%" conversions with width digits and the "0"
// fill selector, and the digit counting of number fields. Each user keeps
// its own output rules (where characters go, how far a field may pad).
#pragma once

#include <stdint.h>

namespace format_core {

enum class Conv : uint8_t {
  Char,      // c
  Signed,    // d i
  Unsigned,  // u
  Hex,       // x X p
  String,    // s
  Percent,   // %
  Unknown,   // any other character: printed as "ERROR", no argument taken
  End,       // the format ended inside the conversion
};

struct Field {
  uint32_t ui32Count;  // field width
  char cFill;          // ' ' or '0'
  Conv conv;
};

// Characters up to the next "%" or the terminator.
inline uint32_t RunLength(const char *pcString) {
  uint32_t ui32Idx = 0;
  while (pcString[ui32Idx] != '%' && pcString[ui32Idx] != '\0') ui32Idx++;
  return ui32Idx;
}

constexpr Conv Classify(char c) {
  switch (c) {
    case 'c': return Conv::Char;
    case 'd':
    case 'i': return Conv::Signed;
    case 'u': return Conv::Unsigned;
    case 'x':
    case 'X':
    case 'p': return Conv::Hex;
    case 's': return Conv::String;
    case '%': return Conv::Percent;
    case '\0': return Conv::End;
    default: return Conv::Unknown;
  }
}

// Reads the width digits and the conversion character that follow a "%"
// and steps past them. A terminator is never stepped over: the scan stops
// on it and the result is Conv::End.
inline Field ParseConversion(const char *&pcString) {
  Field s{0, ' ', Conv::End};
  for (;;) {
    const char c = *pcString;
    if (c == '\0') return s;
    pcString++;
    if (c >= '0' && c <= '9') {
      if (c == '0' && s.ui32Count == 0) s.cFill = '0';
      s.ui32Count = s.ui32Count * 10 + static_cast<uint32_t>(c - '0');
      continue;
    }
    s.conv = Classify(c);
    return s;
  }
}

constexpr uint32_t BaseOf(Conv conv) { return conv == Conv::Hex ? 16 : 10; }

// Highest power of ui32Base not above ui32Value (1 below the base, 0
// included), without overflowing 32 bits; ui32Count loses one for every
// digit after the first and may wrap below zero.
constexpr uint32_t LeadingPower(uint32_t ui32Value, uint32_t ui32Base, uint32_t &ui32Count) {
  uint32_t ui32Idx = 1;
  while ((ui32Idx * ui32Base <= ui32Value) && ((ui32Idx * ui32Base) / ui32Base == ui32Idx)) {
    ui32Count--;
    ui32Idx *= ui32Base;
  }
  return ui32Idx;
}

}  // namespace format_core
