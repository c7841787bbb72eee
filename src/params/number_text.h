// Numbers as text without the C locale: a host may switch the process to a
// locale whose decimal mark is a comma (setlocale before it loads us), and
// printf and strtod would then write "20,0 kHz" and stop reading "2.5 kHz"
// at the dot. Every number the plug-in shows or reads goes through these.
// [any thread]; neither allocates.
#pragma once
#include <cstddef>

namespace quor {

// Writes `value` with `decimals` digits after a '.', exactly as "%.*f" does
// in the "C" locale (the same rounding), and terminates it. Returns `out`;
// a text that does not fit is cut at `capacity` - 1 bytes.
char* formatFixed(char* out, std::size_t capacity, double value, int decimals);

// Writes `value` as "%.*g" does in the "C" locale ("44100", "0.5",
// "1e+06") with `precision` significant digits, and terminates it.
char* formatGeneral(char* out, std::size_t capacity, double value, int precision = 6);

// Reads a decimal number at the start of `text` as strtod does in the "C"
// locale (leading white space, a sign, digits with an optional fraction and
// exponent, "inf" and "nan"), but also takes a comma as the decimal mark,
// as users of comma locales type it ("2,5"). Returns the number of bytes
// read, 0 when there is no number (value then 0).
std::size_t parseNumber(const char* text, double& value);

}  // namespace quor
