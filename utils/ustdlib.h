// Bounded formatting into a caller's buffer, in the console's format
// language, and a bounded string copy.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stores at most n - 1 characters and a terminator (nothing when n is 0);
// returns the length of the complete text.
int uvsnprintf(char *s, size_t n, const char *format, va_list arg);
// uvsnprintf with a bound of 0xFFFF: the buffer must hold the whole text.
int usprintf(char *s, const char *format, ...);
// Stores exactly n characters: the source, then zero bytes. A source of n
// or more characters leaves s1 without a terminator.
char *ustrncpy(char *s1, const char *s2, size_t n);

#ifdef __cplusplus
}
#endif
