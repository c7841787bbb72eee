// Decodes the complete bytes of a WAV, AIFF/AIFC or FLAC file into a new
// sample: interleaved stereo 32-bit float frames at the file's own rate.
#pragma once
#include <cstddef>
#include <cstdint>

#include "samples/sample.h"

namespace quor {

inline constexpr int kDecoderMessageBytes = 96;
// The message for a file of no format we read (also for what is no file:
// a pipe, a device or a folder).
inline constexpr char kUnsupportedFileMessage[] =
    "Unsupported file. Use PCM WAV, AIFF or FLAC (mono/stereo, 8-32 bit or float).";
inline constexpr char kSampleLengthMessage[] = "Samples must be between 2 frames and 60 seconds, at 8-192 kHz.";
inline constexpr char kSampleMemoryMessage[] = "Not enough memory for this sample.";

// [ui-thread] A new sample with one reference, or null with a fixed message
// in `message` (at least kDecoderMessageBytes bytes): the unsupported-file,
// length or memory text above, or for a FLAC file one of the damaged-file
// texts of samples/flac_decoder.h.
Sample* decodeAudioFile(const std::uint8_t* bytes, std::size_t length, char* message);

}  // namespace quor
