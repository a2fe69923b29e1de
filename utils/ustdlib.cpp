/*
 * Formats text into a bounded buffer while counting the length the text would need. uvsnprintf
 * walks the format once, alternating ordinary runs with conversions, and keeps the write position,
 * the room left and the count in step. Storing depends on the room, counting mostly does not, so
 * the result can exceed what was stored. Text is copied by ustrncpy, and usprintf is the same
 * formatter with a fixed bound.
 */
#include "utils/ustdlib.h"

#include <stdint.h>

#include "utils/format_core.h"

using format_core::Conv;

// Digits of both number bases; hexadecimal is lowercase.
static const char *const g_pcHex = "0123456789abcdef";

// A number field pads only below this remaining width count.
static constexpr uint32_t kPadLimit = 65536;

extern "C" char *ustrncpy(char *s1, const char *s2, size_t n) {
  char *pcOut = s1;
  // Testing n first keeps the source from being read past n characters; the formatter depends on
  // this when it copies a run that ends at a "%" instead of a terminator.
  while (n != 0 && *s2 != '\0') {
    *pcOut++ = *s2++;
    n--;
  }
  while (n != 0) {
    *pcOut++ = '\0';
    n--;
  }
  return s1;
}

extern "C" int uvsnprintf(char *s, size_t n, const char *format, va_list arg) {
  // A buffer of no characters has no room for the terminator either.
  const bool bTerminate = n != 0;
  // Sets one place aside for the terminator, so the final store stays inside the buffer even when
  // the text is cut.
  if (n != 0) n--;
  int32_t iConvertCount = 0;

  while (*format != '\0') {
    uint32_t ulIdx = format_core::RunLength(format);
    if (ulIdx > n) {
      ustrncpy(s, format, n);
      s += n;
      n = 0;
    } else {
      ustrncpy(s, format, ulIdx);
      s += ulIdx;
      n -= ulIdx;
    }
    iConvertCount += static_cast<int32_t>(ulIdx);
    format += ulIdx;
    if (*format != '%') continue;
    format++;

    // Width digits and the conversion character; a terminator is not stepped over.
    const format_core::Field sSpec = format_core::ParseConversion(format);
    uint32_t ulCount = sSpec.ui32Count;
    const char cFill = sSpec.cFill;
    uint32_t ulValue = 0;
    uint32_t ulNeg = 0;
    switch (sSpec.conv) {
      case Conv::End:
        // The format ended inside a conversion: nothing is stored for it.
        continue;
      case Conv::Char:
        ulValue = va_arg(arg, uint32_t);
        if (n != 0) {
          *s++ = static_cast<char>(ulValue & 0xFF);
          n--;
        }
        iConvertCount++;
        continue;
      case Conv::String: {
        const char *pcStr = va_arg(arg, const char *);
        for (ulIdx = 0; pcStr[ulIdx] != '\0'; ulIdx++) {
        }
        // Padding is counted before the text is cut: "%8s" with "abcdef" and n = 4 stores "abc"
        // but counts 2 + 6 = 8.
        if (ulCount > ulIdx) iConvertCount += static_cast<int32_t>(ulCount - ulIdx);
        if (ulIdx > n) {
          ustrncpy(s, pcStr, n);
          s += n;
          n = 0;
        } else {
          ustrncpy(s, pcStr, ulIdx);
          s += ulIdx;
          n -= ulIdx;
          if (ulCount > ulIdx) {
            uint32_t ulPad = ulCount - ulIdx;
            if (n < ulPad) ulPad = static_cast<uint32_t>(n);
            n -= ulPad;
            while (ulPad--) *s++ = ' ';
          }
        }
        iConvertCount += static_cast<int32_t>(ulIdx);
        continue;
      }
      case Conv::Percent:
        if (n != 0) {
          *s++ = '%';
          n--;
        }
        iConvertCount++;
        continue;
      case Conv::Unknown:
        if (n >= 5) {
          ustrncpy(s, "ERROR", 5);
          s += 5;
          n -= 5;
        } else {
          ustrncpy(s, "ERROR", n);
          s += n;
          n = 0;
        }
        iConvertCount += 5;
        continue;
      case Conv::Signed:
        ulValue = static_cast<uint32_t>(va_arg(arg, int32_t));
        if (static_cast<int32_t>(ulValue) < 0) {
          ulValue = 0u - ulValue;
          ulNeg = 1;
        }
        break;
      case Conv::Unsigned:
      case Conv::Hex: ulValue = va_arg(arg, uint32_t); break;
    }

    // Number output.
    const uint32_t ulBase = format_core::BaseOf(sSpec.conv);
    ulIdx = format_core::LeadingPower(ulValue, ulBase, ulCount);
    if (ulNeg) ulCount--;
    // A zero fill needs the sign in front, as in "-0042"; with spaces it stays pending until after
    // the padding, as in "  -42".
    if (ulNeg && n != 0 && cFill == '0') {
      *s++ = '-';
      n--;
      iConvertCount++;
      ulNeg = 0;
    }
    // The count still includes the first digit, so one less is filled. For "%d" with 12345 it
    // wraps from 0 to 4294967292 and fails the upper limit, so nothing is padded.
    if (ulCount > 1 && ulCount < kPadLimit) {
      for (ulCount--; ulCount; ulCount--) {
        if (n != 0) {
          *s++ = cFill;
          n--;
        }
        iConvertCount++;
      }
    }
    // With no room left the sign is neither stored nor counted.
    if (ulNeg && n != 0) {
      *s++ = '-';
      n--;
      iConvertCount++;
    }
    // Runs through every digit even when the room is used up: 12345 with n = 3 stores "12" and
    // counts 5.
    for (; ulIdx; ulIdx /= ulBase) {
      if (n != 0) {
        *s++ = g_pcHex[(ulValue / ulIdx) % ulBase];
        n--;
      }
      iConvertCount++;
    }
  }

  if (bTerminate) *s = '\0';
  return iConvertCount;
}

extern "C" int usprintf(char *s, const char *format, ...) {
  va_list arg;
  va_start(arg, format);
  const int iRet = uvsnprintf(s, 0xFFFF, format, arg);
  va_end(arg);
  return iRet;
}
