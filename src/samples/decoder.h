// Decodes the complete bytes of a WAV or AIFF/AIFC file into a new sample:
// interleaved stereo 32-bit float frames at the file's own rate.
#pragma once
#include <cstddef>
#include <cstdint>

#include "samples/sample.h"

namespace quor {

inline constexpr int kDecoderMessageBytes = 72;
// The message for a file of no format we read (also for what is no file:
// a pipe, a device or a folder).
inline constexpr char kUnsupportedFileMessage[] = "Unsupported file. Use PCM WAV or AIFF (mono/stereo, 8-32 bit or float).";

// [ui-thread] A new sample with one reference, or null with one of the three
// fixed messages in `message` (at least kDecoderMessageBytes bytes).
Sample* decodeAudioFile(const std::uint8_t* bytes, std::size_t length, char* message);

}  // namespace quor
