/*
 * Sends text to one selected UART, character by character, and formats numbers and strings on the
 * way out. UARTStdioConfig stores the base address that the single-character output step checks,
 * so until it has selected a UART, output is dropped while return values stay the same. Formatted
 * output passes through UARTwrite, which means newline translation and the stop at a zero byte
 * apply to it too. Number fields are first collected in a small stack buffer.
 */
#include "utils/uartstdio.h"

#include "driverlib/rom.h"
#include "driverlib/uart.h"
#include "regs/memmap.h"
#include "utils/format_core.h"

using format_core::Conv;

// Both tables are indexed by the same port number, 0 to 2, so their entries must stay in the same
// order.
extern "C" const uint32_t g_ui32UARTBase[3] = {UART0_BASE, UART1_BASE, UART2_BASE};
extern "C" const uint32_t g_ui32UARTPeriph[3] = {SYSCTL_PERIPH_UART0, SYSCTL_PERIPH_UART1, SYSCTL_PERIPH_UART2};

// The UART in use; 0 until UARTStdioConfig selects one.
static uint32_t g_ui32Base = 0;

static const char *const g_pcHex = "0123456789abcdef";

// Number fields are assembled here; a field wider than this (a width above
// 16) goes out in pieces.
static constexpr uint32_t kFieldBuffer = 16;

static void prvPut(char c) {
  // Before a UART is selected nothing is sent and nothing is touched.
  if (g_ui32Base == 0) return;
  rom::UARTCharPut(g_ui32Base, static_cast<unsigned char>(c));
}

extern "C" void UARTStdioConfig(uint32_t ui32PortNum, uint32_t ui32Baud, uint32_t ui32SrcClock) {
  // An absent peripheral leaves the earlier selection, or none, in force.
  if (!rom::SysCtlPeripheralPresent(g_ui32UARTPeriph[ui32PortNum])) return;
  g_ui32Base = g_ui32UARTBase[ui32PortNum];
  // The peripheral has to be enabled before its registers are accessed by the calls below.
  rom::SysCtlPeripheralEnable(g_ui32UARTPeriph[ui32PortNum]);
  rom::UARTConfigSetExpClk(g_ui32Base, ui32SrcClock, ui32Baud,
                           UART_CONFIG_WLEN_8 | UART_CONFIG_STOP_ONE | UART_CONFIG_PAR_NONE);
  rom::UARTEnable(g_ui32Base);
}

// Returns the source characters consumed, not those sent: "a\nb" with length 3 sends four
// characters and returns 3. A zero byte ends the output early, so "%c" with 0 prints nothing here.
extern "C" int UARTwrite(const char *pcBuf, uint32_t ui32Len) {
  uint32_t uIdx;
  for (uIdx = 0; uIdx < ui32Len; uIdx++) {
    if (pcBuf[uIdx] == '\n') {
      prvPut('\r');
      prvPut('\n');
    } else if (pcBuf[uIdx] == '\0') {
      break;
    } else {
      prvPut(pcBuf[uIdx]);
    }
  }
  return static_cast<int>(uIdx);
}

extern "C" void UARTvprintf(const char *pcString, va_list vaArgP) {
  while (*pcString) {
    uint32_t ui32Idx = format_core::RunLength(pcString);
    UARTwrite(pcString, ui32Idx);
    pcString += ui32Idx;
    if (*pcString != '%') continue;
    pcString++;

    const format_core::Field sSpec = format_core::ParseConversion(pcString);
    uint32_t ui32Count = sSpec.ui32Count;
    const char cFill = sSpec.cFill;
    uint32_t ui32Value = 0;
    uint32_t ui32Neg = 0;
    switch (sSpec.conv) {
      case Conv::End:
        // The format ended inside a conversion: nothing more to print.
        return;
      case Conv::Char: {
        const char c = static_cast<char>(va_arg(vaArgP, uint32_t) & 0xFF);
        UARTwrite(&c, 1);
        continue;
      }
      case Conv::String: {
        const char *pcStr = va_arg(vaArgP, const char *);
        for (ui32Idx = 0; pcStr[ui32Idx] != '\0'; ui32Idx++) {
        }
        UARTwrite(pcStr, ui32Idx);
        if (ui32Count > ui32Idx) {
          for (ui32Count -= ui32Idx; ui32Count; ui32Count--) UARTwrite(" ", 1);
        }
        continue;
      }
      case Conv::Percent: UARTwrite("%", 1); continue;
      case Conv::Unknown: UARTwrite("ERROR", 5); continue;
      case Conv::Signed:
        ui32Value = static_cast<uint32_t>(va_arg(vaArgP, int32_t));
        if (static_cast<int32_t>(ui32Value) < 0) {
          // Negating in unsigned arithmetic also works for the most negative number, giving
          // 2147483648.
          ui32Value = 0u - ui32Value;
          ui32Neg = 1;
        }
        break;
      case Conv::Unsigned:
      case Conv::Hex: ui32Value = va_arg(vaArgP, uint32_t); break;
    }

    // Number output.
    const uint32_t ui32Base = format_core::BaseOf(sSpec.conv);
    char pcBuf[kFieldBuffer];
    uint32_t ui32Pos = 0;
    // Flushes only when another character arrives at a full buffer. A width of 24 with a ten-digit
    // value makes 14 fills and 10 digits, sent as 16 and then 8.
    auto prvBufPut = [&](char c) {
      if (ui32Pos == kFieldBuffer) {
        UARTwrite(pcBuf, ui32Pos);
        ui32Pos = 0;
      }
      pcBuf[ui32Pos++] = c;
    };
    ui32Idx = format_core::LeadingPower(ui32Value, ui32Base, ui32Count);
    if (ui32Neg) ui32Count--;
    if (ui32Neg && cFill == '0') {
      prvBufPut('-');
      ui32Neg = 0;
    }
    // At most 14 fill characters: wider requests get none.
    if (ui32Count > 1 && ui32Count < 16) {
      // The remaining count still includes the first digit, hence the decrement: "%5d" with 42
      // arrives with 4 and gets three spaces. Without a width, 123 wraps the count to 4294967294,
      // which the upper limit rejects.
      for (ui32Count--; ui32Count; ui32Count--) prvBufPut(cFill);
    }
    if (ui32Neg) prvBufPut('-');
    for (; ui32Idx; ui32Idx /= ui32Base) prvBufPut(g_pcHex[(ui32Value / ui32Idx) % ui32Base]);
    UARTwrite(pcBuf, ui32Pos);
  }
}

extern "C" void UARTprintf(const char *pcString, ...) {
  va_list vaArgP;
  va_start(vaArgP, pcString);
  UARTvprintf(pcString, vaArgP);
  va_end(vaArgP);
}
