/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Both UTF-8 readers go through
 * nextCodePoint, which turns damage into U+FFFD and moves on, so malformed input never stops a
 * conversion. utf16ToUtf8 pairs surrogates itself and writes through appendUtf8. A zero byte or
 * unit ends the input in either direction, and no state is kept between calls.
 */
#include "platform/text.h"

namespace quor {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Splits c into six-bit groups, high bits first: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3
// A9. Surrogates are not checked here, so callers replace them first.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

struct SequenceStart {
  int length;         // bytes in the sequence, 0 for a byte that cannot start one
  char32_t bits;      // the payload bits of the lead byte
  char32_t minimum;   // the smallest code point this length may encode
};

// Continuation bytes (10xxxxxx) and 0xF8 upwards get length 0. For 0xC3 the result is length 2,
// bits 3, minimum 0x80.
SequenceStart sequenceStart(unsigned char lead) {
  if (lead < 0x80) return {1, lead, 0};
  if ((lead & 0xE0) == 0xC0) return {2, char32_t{lead} & 0x1F, 0x80};
  if ((lead & 0xF0) == 0xE0) return {3, char32_t{lead} & 0x0F, 0x800};
  if ((lead & 0xF8) == 0xF0) return {4, char32_t{lead} & 0x07, 0x10000};
  return {0, 0, 0};
}

// Decodes one code point at text[i], advancing i; a malformed, truncated or
// overlong sequence or an encoded surrogate yields U+FFFD and consumes one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  const SequenceStart start = sequenceStart(static_cast<unsigned char>(text[i]));
  const auto length = static_cast<std::size_t>(start.length);
  if (length == 0 || i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  char32_t c = start.bits;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      // Skips the lead byte alone, so the byte that broke the sequence is read again as a possible
      // start: C3 41 gives U+FFFD and then 'A'.
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
  if (c < start.minimum || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return c;
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    // For U+1F600 the offset is 0xF600: its upper bits 0x3D give D83D, its lower ten bits 0x200
    // give DE00.
    out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

}  // namespace

std::string utf16ToUtf8(const char16_t* text, std::size_t capacity) {
  std::string out;
  for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
    const char32_t unit = text[i];
    // A high surrogate in the last unit of the capacity counts as unpaired, because the unit after
    // it must not be read.
    if (isHighSurrogate(unit) && i + 1 < capacity && isLowSurrogate(text[i + 1])) {
      const char32_t low = text[++i];
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') appendUtf16(out, nextCodePoint(text, i));
  return out;
}

void utf8ToField(char16_t* field, std::size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    const char32_t c = nextCodePoint(text, i);
    const std::size_t units = c >= 0x10000 ? 2 : 1;
    // A pair that does not fit ends the copy: with capacity 3, one plain character followed by a
    // pair keeps just the first.
    if (used + units > capacity - 1) break;
    if (units == 2) {
      field[used++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      field[used++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      field[used++] = static_cast<char16_t>(c);
    }
  }
  // At most capacity - 1 units are used by now, so at least one zero is written.
  for (; used < capacity; ++used) field[used] = 0;
}

}  // namespace quor
