// Writes rendered audio as AIFF, two channels, block by block into a stream
// the caller owns: 16- or 24-bit integer PCM as AIFF, 32-bit IEEE float as
// AIFF-C ("fl32"). The integer samples are rounded and clipped exactly as
// the WAV writer does, so a render's AIFF and WAV hold the same values.
// Callable from any non-audio thread, one at a time per writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/wav_writer.h"

namespace quor::host {

// The most frames a stereo AIFF file of this encoding can hold (4 GB).
std::uint64_t maxAiffFrames(WavEncoding encoding);

class AiffStreamWriter {
 public:
  // Writes the header for `plannedFrames` into `stream`, which stays the
  // caller's (it is never closed here); false with errorText.
  bool open(std::FILE* stream, WavEncoding encoding, std::uint32_t sampleRate, std::uint64_t plannedFrames);
  // Appends frames given as two channel arrays.
  bool write(const float* left, const float* right, std::size_t frames);
  // Patches the sizes when the count came out different (the stream must
  // then seek back) and flushes; false when any write failed.
  bool finish();

  const std::string& errorText() const { return error_; }

 private:
  bool writeHeader(std::uint64_t frames);

  std::FILE* file_ = nullptr;
  WavEncoding encoding_ = WavEncoding::kFloat32;
  std::uint32_t sampleRate_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t headerFrames_ = 0;
  bool failed_ = false;
  std::string error_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace quor::host
