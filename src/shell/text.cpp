/*
 * Each copy stops one place short of the capacity so that a terminator fits; the two field writers
 * also zero what is left.
 */
#include "shell/text.h"

namespace quor {

void copyToField(char* field, std::size_t capacity, const char* text) {
  std::size_t i = 0;
  for (; i + 1 < capacity && text[i] != '\0'; ++i) field[i] = text[i];
  for (; i < capacity; ++i) field[i] = '\0';
}

void widenToField(char16_t* field, std::size_t capacity, const char* text) {
  std::size_t i = 0;
  // Where char is signed, the cast stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (; i + 1 < capacity && text[i] != '\0'; ++i) field[i] = static_cast<unsigned char>(text[i]);
  for (; i < capacity; ++i) field[i] = 0;
}

void narrowFromUtf16(char* text, std::size_t capacity, const char16_t* wide) {
  std::size_t i = 0;
  for (; i + 1 < capacity && wide[i] != 0; ++i) text[i] = static_cast<char>(wide[i] & 0xFF);
  text[i] = '\0';
}

}  // namespace quor
