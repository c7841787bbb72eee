// Text helpers for host-side programs and tests: the fixed-size text fields
// of the VST 3 structures as UTF-8, and identifiers as hex text.
// Pure functions: callable from any thread.
#pragma once
#include <cstddef>
#include <string>

#include "platform/text.h"
#include "vst3/types.h"

namespace quor::host {

using quor::utf16ToUtf8;
using quor::utf8ToField;
inline std::string toUtf8(const vst3::String128& text) { return utf16ToUtf8(text, 128); }

// An 8-bit field up to its first zero byte (or `capacity` bytes).
std::string fieldText(const char* field, std::size_t capacity);

// A 16-byte identifier as the 32 upper-case hex digits of its four 32-bit
// words, so the text is the same on Windows (GUID byte order) and Linux.
std::string uidToHex(const char* tuid);

}  // namespace quor::host
