// Writes rendered audio as WAV files, two channels, frames interleaved left
// then right: 16- or 24-bit integer PCM or 32-bit IEEE float. Callable from
// any non-audio thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quor::host {

enum class WavEncoding { kInt16, kInt24, kFloat32 };

int wavBytesPerSample(WavEncoding encoding);

// The complete file image: "RIFF"/"WAVE", an 18-byte "fmt " chunk (format
// tag 3), a "fact" chunk with the frame count, and the "data" chunk.
// Empty when the data would not fit a RIFF file (4 GB).
std::vector<std::uint8_t> encodeWavFloatStereo(const float* interleaved, std::size_t frames,
                                               std::uint32_t sampleRate);

// Writes that image to `path` (UTF-8); false when the audio is too long or
// the file cannot be written completely.
bool writeWavFloatStereo(const std::string& path, const float* interleaved, std::size_t frames,
                         std::uint32_t sampleRate);

// The most frames a stereo RIFF file of this encoding can hold.
std::uint64_t maxWavFrames(WavEncoding encoding);

// A WAV file written block by block, so that a long render never sits in
// memory whole. The header is written first with the sizes of `plannedFrames`
// and patched by finish() when the count came out different. Integer
// encodings round to the nearest step and clip at full scale.
class WavFileWriter {
 public:
  WavFileWriter() = default;
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;
  ~WavFileWriter();

  // Creates or replaces the file; false (with errorText) when it cannot be.
  bool open(const std::string& path, WavEncoding encoding, std::uint32_t sampleRate, std::uint64_t plannedFrames);
  // Writes into a stream that stays the caller's (a temporary file, standard
  // output): finish() patches the header where the stream can seek back and
  // flushes it; neither finish() nor abandon() closes or deletes anything.
  bool open(std::FILE* stream, WavEncoding encoding, std::uint32_t sampleRate, std::uint64_t plannedFrames);
  // Appends frames given as two channel arrays.
  bool write(const float* left, const float* right, std::size_t frames);
  // Patches the sizes and closes the file; false when any write failed.
  bool finish();
  // Closes and deletes an unfinished file.
  void abandon();

  std::uint64_t framesWritten() const { return frames_; }
  const std::string& errorText() const { return error_; }

 private:
  // What both opens do first: drops any earlier file and checks that the
  // planned audio fits; false (with the error) when it does not.
  bool start(WavEncoding encoding, std::uint32_t sampleRate, std::uint64_t plannedFrames);
  bool writeHeader(std::uint64_t frames);

  std::FILE* file_ = nullptr;
  bool owned_ = true;  // opened (and so closed and deleted) by the writer
  std::string path_;
  WavEncoding encoding_ = WavEncoding::kFloat32;
  std::uint32_t sampleRate_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t headerFrames_ = 0;
  bool failed_ = false;
  std::string error_;
  std::vector<std::uint8_t> buffer_;
  std::vector<char> fileBuffer_;  // the stream's buffer while file_ is open
};

}  // namespace quor::host
