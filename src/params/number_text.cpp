#include "params/number_text.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace quor {

char* formatFixed(char* out, std::size_t capacity, double value, int decimals) {
  if (capacity == 0) return out;
  char digits[400];  // the longest fixed text of a double with a few decimals
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  std::size_t length = result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - digits) : 0;
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, digits, length);
  out[length] = '\0';
  return out;
}

char* formatGeneral(char* out, std::size_t capacity, double value, int precision) {
  if (capacity == 0) return out;
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, precision);
  std::size_t length = result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - digits) : 0;
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, digits, length);
  out[length] = '\0';
  return out;
}

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t parseNumber(const char* text, double& value) {
  value = 0.0;
  std::size_t start = 0;
  while (isSpace(text[start])) ++start;
  // from_chars takes neither white space nor a plus sign, and only '.' as
  // the decimal mark: hand it a copy of the number's characters with a
  // comma between digits turned into '.'.
  char copy[128];
  std::size_t n = 0;
  std::size_t i = start;
  if (text[i] == '+' && text[i + 1] != '-') ++i;
  for (; text[i] != '\0' && n + 1 < sizeof copy; ++i, ++n) {
    const char c = text[i];
    const bool decimalComma = c == ',' && n > 0 && isDigit(copy[n - 1]) && isDigit(text[i + 1]);
    copy[n] = decimalComma ? '.' : c;
  }
  const auto result = std::from_chars(copy, copy + n, value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) {
    value = 0.0;
    return 0;
  }
  const std::size_t read = static_cast<std::size_t>(result.ptr - copy);
  if (result.ec == std::errc::result_out_of_range) {
    // As strtod: an overflow reads as an infinity (which callers refuse), an
    // underflow as zero.
    const char* exponent = static_cast<const char*>(std::memchr(copy, 'e', read));
    if (!exponent) exponent = static_cast<const char*>(std::memchr(copy, 'E', read));
    const bool underflow = exponent && exponent[1] == '-';
    value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    if (copy[0] == '-') value = -value;
  }
  return read == 0 ? 0 : (i - n) + read;
}

}  // namespace quor
