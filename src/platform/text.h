// UTF-8 and UTF-16 conversion: the one converter for host-side texts,
// Windows paths, file names and the editor's texts. Plain code on every
// platform, so Windows and Linux convert identically.
// Pure functions: callable from any thread (they allocate, so never from
// the audio thread).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quor {

// UTF-16 up to the first zero unit (or `capacity` units) as UTF-8; an
// unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* text, std::size_t capacity);

// UTF-8 (up to its end or a zero byte) as UTF-16; a malformed, truncated or
// overlong sequence or an encoded surrogate becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// UTF-8 into a UTF-16 field of `capacity` units: at most capacity - 1 units,
// never half a surrogate pair, terminated and zero-filled.
void utf8ToField(char16_t* field, std::size_t capacity, std::string_view text);

}  // namespace quor
