// Bounded formatting: what is stored, byte for byte, and what is counted.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "utils/ustdlib.h"

namespace {

// Turns a variadic call into the va_list that uvsnprintf takes, so a table entry can spell out its
// format and arguments as an ordinary call. Argument types must match what the conversions fetch:
// 32-bit integers for numbers and characters, a char pointer for strings.
int fmt(char *s, std::size_t n, const char *format, ...) {
  va_list arg;
  va_start(arg, format);
  const int r = uvsnprintf(s, n, format, arg);
  va_end(arg);
  return r;
}

// A format in a heap block of exactly its size: a read past its terminator
// is caught by the address sanitizer.
int fmt_exact(char *s, std::size_t n, const char *text) {
  // The + 1 copies the terminator as well, making it the last byte of the vector, so a scan that
  // steps over it leaves the allocation.
  const std::vector<char> format(text, text + std::char_traits<char>::length(text) + 1);
  return fmt(s, n, format.data());
}

using namespace std::string_literals;

struct Case {
  const char *name;
  std::size_t n;  // buffer size passed
  std::function<int(char *, std::size_t)> call;
  // Written with the s suffix because the length must include embedded and trailing zero bytes.
  // Its size also marks where the untouched bytes begin.
  std::string stored;  // every byte stored, terminators included
  int result;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Results count text that did not fit, so they can exceed the room. For "xy%05d" with -42 and n =
// 3, "xy" uses both places; the width 5 drops to 4 for the second digit and to 3 for the sign,
// which leaves two fills. The count is 2 + 2 fills + 2 digits = 6, the sign being left out.
const Case kCases[] = {
    {"RoomOfOneStoresOnlyTheTerminator", 1, [](char *s, std::size_t n) { return fmt(s, n, "abc%d", 42); }, "\0"s, 5},
    {"RoomOfZeroStoresNothing", 0, [](char *s, std::size_t n) { return fmt(s, n, "abc%d", 42); }, ""s, 5},
    {"StringLongerThanRoomIsCutWithoutPadding", 4, [](char *s, std::size_t n) { return fmt(s, n, "%8s", "abcdef"); },
     "abc\0"s, 8},
    {"StringPaddingIsCutToTheRoom", 6, [](char *s, std::size_t n) { return fmt(s, n, "%6s", "ab"); }, "ab   \0"s, 6},
    {"StringIsLeftAlignedWhateverTheFill", 16, [](char *s, std::size_t n) { return fmt(s, n, "%05s|", "ab"); },
     "ab   |\0"s, 6},
    {"ErrorIsCutToThePlacesLeftAndCountsFive", 3, [](char *s, std::size_t n) { return fmt(s, n, "%q"); }, "ER\0"s, 5},
    {"ErrorTakesNoArgument", 16, [](char *s, std::size_t n) { return fmt(s, n, "%-5d%d", 7); }, "ERROR5d7\0"s, 8},
    {"NegativeZeroFilledWithNoRoomCountsFillAndDigitsNotSign", 3,
     [](char *s, std::size_t n) { return fmt(s, n, "xy%05d", -42); }, "xy\0"s, 6},
    {"NegativeSpaceFilledLosesTheSignWhenRoomEndsInThePadding", 3,
     [](char *s, std::size_t n) { return fmt(s, n, "%5d", -42); }, "  \0"s, 4},
    {"NegativeZeroFilledPutsTheSignFirst", 16, [](char *s, std::size_t n) { return fmt(s, n, "%05d", -42); },
     "-0042\0"s, 5},
    {"NegativeSpaceFilledPutsTheSignAfterTheSpaces", 16, [](char *s, std::size_t n) { return fmt(s, n, "%5d", -42); },
     "  -42\0"s, 5},
    {"MostNegativeNumber", 16, [](char *s, std::size_t n) { return fmt(s, n, "%d", INT32_MIN); }, "-2147483648\0"s, 11},
    {"UnsignedAllOnes", 16, [](char *s, std::size_t n) { return fmt(s, n, "%u", 0xFFFFFFFFu); }, "4294967295\0"s, 10},
    {"HexIsLowercaseUnderXAndP", 16, [](char *s, std::size_t n) { return fmt(s, n, "%04x%X%p", 171, 255, 255); },
     "00abffff\0"s, 8},
    {"FieldsPadAboveSixteen", 32, [](char *s, std::size_t n) { return fmt(s, n, "%20d", 7); },
     std::string(19, ' ') + "7\0"s, 20},
    {"WidthCount65535StillPadsAndCountsEveryFill", 4, [](char *s, std::size_t n) { return fmt(s, n, "%65535d", 7); },
     "   \0"s, 65535},
    {"WidthCount65536DoesNotPad", 8, [](char *s, std::size_t n) { return fmt(s, n, "%65536d", 7); }, "7\0"s, 1},
    {"DigitsBeyondTheRoomAreCounted", 3, [](char *s, std::size_t n) { return fmt(s, n, "%d", 12345); }, "12\0"s, 5},
    {"NewlineIsOneCharacter", 8, [](char *s, std::size_t n) { return fmt(s, n, "a\nb"); }, "a\nb\0"s, 3},
    {"CharStoresAZeroByteToo", 8, [](char *s, std::size_t n) { return fmt(s, n, "a%cb", 0); }, "a\0b\0"s, 3},
    {"CharStoresTheLowestByte", 8, [](char *s, std::size_t n) { return fmt(s, n, "%c", 0x141); }, "A\0"s, 1},
    {"PercentIgnoresTheWidth", 8, [](char *s, std::size_t n) { return fmt(s, n, "%5%"); }, "%\0"s, 1},
    {"FormatEndingAfterPercentIsNotReadBeyond", 8, [](char *s, std::size_t n) { return fmt_exact(s, n, "ab%"); },
     "ab\0"s, 2},
    {"FormatEndingAfterWidthDigitsIsNotReadBeyond", 8, [](char *s, std::size_t n) { return fmt_exact(s, n, "ab%05"); },
     "ab\0"s, 2},
    {"UsprintfResultIsTheStoredLength", 32,
     [](char *s, std::size_t) { return usprintf(s, "v=%3d.%02d|%s", 3, 7, "x"); }, "v=  3.07|x\0"s, 10},
    // ustrncpy: the result is 0 when it returned its destination.
    {"StrncpyPadsWithZeroBytes", 4, [](char *s, std::size_t n) { return ustrncpy(s, "ab", n) == s ? 0 : -1; },
     "ab\0\0"s, 0},
    {"StrncpyOfTheWholeRoomLeavesNoTerminator", 2,
     [](char *s, std::size_t n) { return ustrncpy(s, "ab", n) == s ? 0 : -1; }, "ab"s, 0},
};

class Ustdlib : public ::testing::TestWithParam<Case> {};

TEST_P(Ustdlib, StoresExactlyTheseBytesAndReturnsTheCount) {
  const Case &c = GetParam();
  constexpr char kUntouched = 0x7F;
  // The 16 extra bytes catch writes just past the bound while still inside the vector. The marker
  // 0x7F occurs in no expected text, so a changed byte shows up as a write.
  std::vector<char> buffer(c.n + 16, kUntouched);
  EXPECT_EQ(c.call(buffer.data(), c.n), c.result);
  // Built with an explicit length so that zero bytes take part in the comparison instead of ending
  // it.
  EXPECT_EQ(std::string(buffer.data(), c.stored.size()), c.stored);
  // Covers the unused part of the room as well as the extra bytes; with n = 0 all 16 bytes must
  // keep the marker.
  for (std::size_t i = c.stored.size(); i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], kUntouched) << "byte " << i << " was written";
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(EdgeCases, Ustdlib, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
