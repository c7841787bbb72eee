// Writes rendered audio as WAV files: 32-bit IEEE float, two channels,
// frames interleaved left then right. Callable from any non-audio thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quor::host {

// The complete file image: "RIFF"/"WAVE", an 18-byte "fmt " chunk (format
// tag 3), a "fact" chunk with the frame count, and the "data" chunk.
// Empty when the data would not fit a RIFF file (4 GB).
std::vector<std::uint8_t> encodeWavFloatStereo(const float* interleaved, std::size_t frames,
                                               std::uint32_t sampleRate);

// Writes that image to `path` (UTF-8); false when the audio is too long or
// the file cannot be written completely.
bool writeWavFloatStereo(const std::string& path, const float* interleaved, std::size_t frames,
                         std::uint32_t sampleRate);

}  // namespace quor::host
