// Copies between 8-bit texts and the fixed-size fields of the host's
// structures: always terminated, zero-filled behind the text. Pure
// functions: callable from any thread.
#pragma once
#include <cstddef>

namespace quor {

// ASCII into an 8-bit field of `capacity` bytes (at most capacity - 1 characters).
void copyToField(char* field, std::size_t capacity, const char* text);
// 8-bit text widened code unit by code unit into a UTF-16 field. Only for
// texts that are ASCII by construction (parameter titles, units, value
// texts, bus and class names); anything that may hold UTF-8 goes through
// platform/text.h.
void widenToField(char16_t* field, std::size_t capacity, const char* text);
// UTF-16 text narrowed to its low bytes, at most capacity - 1 characters;
// for texts the host gives that the system only parses as ASCII numbers.
void narrowFromUtf16(char* text, std::size_t capacity, const char16_t* wide);

}  // namespace quor
