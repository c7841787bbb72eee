/*
 * Turns fixed-size char fields and 16-byte identifiers into strings, without keeping state.
 * uidToHex first assembles four words in the platform's byte order, so one loop prints them for
 * both layouts.
 */
#include "host/text.h"

#include <cstdint>

namespace quor::host {

namespace {

std::uint32_t bigEndianWord(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

std::string fieldText(const char* field, std::size_t capacity) {
  // Testing the capacity first keeps a field with no zero byte from being read past its end.
  std::size_t length = 0;
  while (length < capacity && field[length] != '\0') ++length;
  return std::string(field, length);
}

std::string uidToHex(const char* tuid) {
  const auto* b = reinterpret_cast<const unsigned char*>(tuid);
  std::uint32_t words[4];
#if defined(_WIN32)
  // GUID layout: the first word and both halves of the second are little-endian.
  words[0] = (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) | b[0];
  words[1] = (std::uint32_t{b[5]} << 24) | (std::uint32_t{b[4]} << 16) | (std::uint32_t{b[7]} << 8) | b[6];
#else
  words[0] = bigEndianWord(b);
  words[1] = bigEndianWord(b + 4);
#endif
  words[2] = bigEndianWord(b + 8);
  words[3] = bigEndianWord(b + 12);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint32_t word : words) {
    // Highest digit first, zeros kept: 0x1F gives 0000001F.
    for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(word >> shift) & 0xF];
  }
  return out;
}

}  // namespace quor::host
