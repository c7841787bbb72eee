/*
 * Encodes stereo audio as 16-bit, 24-bit or float WAV, either whole in memory or block by block
 * into a stream. WavFileWriter first writes a header for the planned frame count, then write()
 * appends blocks and counts their frames, and finish() rewrites the header only if the two counts
 * differ. An exact plan therefore needs no seek, so the output can be a pipe. A file opened by
 * path is closed and removed on failure, while a stream passed in is left for its caller to close.
 */
#include "host/wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "support/audio_files.h"

namespace quor::host {

namespace {

constexpr std::uint16_t kChannels = 2;
// Everything in front of the sample data: RIFF header 12, "fmt " 8 + 18, "fact" 8 + 4, "data" header 8.
constexpr std::uint32_t kHeaderBytes = 12 + 26 + 12 + 8;

// The 58 header bytes for `frames` frames. Every encoding carries the 18-byte
// "fmt " chunk and a "fact" chunk, so the header has one size.
audiofiles::Bytes header(WavEncoding encoding, std::uint32_t sampleRate, std::uint64_t frames) {
  const int bytesPerSample = wavBytesPerSample(encoding);
  // The casts to 32 bits lose nothing only while `frames` is within maxWavFrames, which callers
  // check first. 100 frames of 24-bit audio give 100 * 2 * 3 = 600 bytes.
  const auto dataBytes = static_cast<std::uint32_t>(frames * kChannels * static_cast<std::uint64_t>(bytesPerSample));
  const std::uint16_t tag = encoding == WavEncoding::kFloat32 ? audiofiles::kWaveFloat : audiofiles::kWavePcm;
  return audiofiles::riffWaveHead({audiofiles::waveFmtWithExtensionSize(tag, kChannels, sampleRate,
                                                                        static_cast<std::uint16_t>(8 * bytesPerSample)),
                                   audiofiles::waveFact(static_cast<std::uint32_t>(frames))},
                                  dataBytes);
}

// Little-endian stores of `bytes` bytes, whatever the machine's own order
// (on a little-endian one a plain copy of the value's first bytes).
void storeLE(std::uint8_t* out, std::uint32_t value, int bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, static_cast<std::size_t>(bytes));
  } else {
    // Lowest byte first: 0x123456 in three bytes is stored as 56 34 12.
    for (int b = 0; b < bytes; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
  }
}

// Interleaves and encodes `frames` frames into `out`, the same bytes as
// audiofiles::appendWaveSample gives sample by sample.
void encodeWaveFrames(const float* left, const float* right, std::size_t frames, int bytesPerSample,
                      std::uint8_t* out) {
  // Float samples keep their exact bits, with no scaling, rounding or clipping; memcpy reads those
  // bits without breaking the aliasing rules.
  if (bytesPerSample == 4) {
    for (std::size_t i = 0; i < frames; ++i, out += 8) {
      std::uint32_t l, r;
      std::memcpy(&l, &left[i], 4);
      std::memcpy(&r, &right[i], 4);
      storeLE(out, l, 4);
      storeLE(out + 4, r, 4);
    }
    return;
  }
  const int bits = 8 * bytesPerSample;
  for (std::size_t i = 0; i < frames; ++i) {
    // The cast keeps the two's complement bits, so a negative value survives the cut to its low
    // bytes: -2 is 0xFFFFFFFE, stored in 24 bits as FE FF FF.
    storeLE(out, static_cast<std::uint32_t>(audiofiles::quantizeSample(left[i], bits)), bytesPerSample);
    out += bytesPerSample;
    storeLE(out, static_cast<std::uint32_t>(audiofiles::quantizeSample(right[i], bits)), bytesPerSample);
    out += bytesPerSample;
  }
}

}  // namespace

int wavBytesPerSample(WavEncoding encoding) {
  switch (encoding) {
    case WavEncoding::kInt16: return 2;
    case WavEncoding::kInt24: return 3;
    case WavEncoding::kFloat32: return 4;
  }
  return 4;
}

std::uint64_t maxWavFrames(WavEncoding encoding) {
  // Header and data together must stay within a 32-bit size. For 16-bit stereo that is (4294967295
  // - 58) / 4, rounded down to 1073741809 frames.
  return (0xFFFFFFFFull - kHeaderBytes) / (kChannels * static_cast<std::uint64_t>(wavBytesPerSample(encoding)));
}

std::vector<std::uint8_t> encodeWavFloatStereo(const float* interleaved, std::size_t frames,
                                               std::uint32_t sampleRate) {
  std::vector<std::uint8_t> out;
  // An empty result means too many frames. Zero frames still give a header, so writeWavFloatStereo
  // can take empty as failure.
  if (frames > maxWavFrames(WavEncoding::kFloat32)) return out;
  out = header(WavEncoding::kFloat32, sampleRate, frames);
  out.reserve(kHeaderBytes + 8 * frames);
  for (std::size_t i = 0; i < frames * kChannels; ++i) audiofiles::appendWaveSample(out, interleaved[i], 4);
  return out;
}

bool writeWavFloatStereo(const std::string& path, const float* interleaved, std::size_t frames,
                         std::uint32_t sampleRate) {
  const std::vector<std::uint8_t> image = encodeWavFloatStereo(interleaved, frames, sampleRate);
  if (image.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  // Closed even after a short write. The close counts towards the result because it flushes what
  // is still buffered.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

WavFileWriter::~WavFileWriter() { abandon(); }

bool WavFileWriter::writeHeader(std::uint64_t frames) {
  const std::vector<std::uint8_t> bytes = header(encoding_, sampleRate_, frames);
  // Remembers what the header claims, for finish to compare. The bytes go to the current position,
  // so a rewrite has to seek to the start first.
  headerFrames_ = frames;
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool WavFileWriter::start(WavEncoding encoding, std::uint32_t sampleRate, std::uint64_t plannedFrames) {
  abandon();
  encoding_ = encoding;
  sampleRate_ = sampleRate;
  frames_ = 0;
  failed_ = false;
  // Checked before open() touches the path, so a refused length does not truncate a file already
  // there.
  if (plannedFrames > maxWavFrames(encoding)) {
    error_ = "the audio would not fit a WAV file (4 GB)";
    return false;
  }
  return true;
}

bool WavFileWriter::open(const std::string& path, WavEncoding encoding, std::uint32_t sampleRate,
                         std::uint64_t plannedFrames) {
  if (!start(encoding, sampleRate, plannedFrames)) return false;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error_ = std::strerror(errno);
    return false;
  }
  owned_ = true;
  // Blocks arrive a few kilobytes at a time: one system call per megabyte.
  fileBuffer_.resize(std::size_t{1} << 20);
  // The stream uses this buffer until it is closed, so it may be resized only while no file of the
  // writer's own is open; the abandon() in start() sees to that.
  std::setvbuf(file_, fileBuffer_.data(), _IOFBF, fileBuffer_.size());
  // Both `owned_` and `path_` must be set before the header is written, since abandon() needs them
  // to close and remove the file.
  path_ = path;
  if (!writeHeader(plannedFrames)) {
    error_ = "cannot write the header";
    abandon();
    return false;
  }
  return true;
}

bool WavFileWriter::open(std::FILE* stream, WavEncoding encoding, std::uint32_t sampleRate,
                         std::uint64_t plannedFrames) {
  if (!start(encoding, sampleRate, plannedFrames)) return false;
  file_ = stream;
  // The caller keeps ownership. The stream should stand at its beginning, because finish() seeks
  // to offset 0 to correct the header.
  owned_ = false;
  path_.clear();
  if (!writeHeader(plannedFrames)) {
    error_ = std::strerror(errno);
    abandon();
    return false;
  }
  return true;
}

bool WavFileWriter::write(const float* left, const float* right, std::size_t frames) {
  if (!file_ || failed_) return false;
  // Tested before anything is encoded, so no part of an oversized block is written. `failed_` then
  // holds until the next start(): further writes are refused and finish() reports failure.
  if (frames_ + frames > maxWavFrames(encoding_)) {
    error_ = "the audio would not fit a WAV file (4 GB)";
    failed_ = true;
    return false;
  }
  const int bytesPerSample = wavBytesPerSample(encoding_);
  // For example, 512 frames of 24-bit audio take 512 * 2 * 3 = 3072 bytes.
  const std::size_t bytes = frames * kChannels * static_cast<std::size_t>(bytesPerSample);
  // The buffer only grows, and every byte of it up to `bytes` is stored below.
  if (buffer_.size() < bytes) buffer_.resize(bytes);
  encodeWaveFrames(left, right, frames, bytesPerSample, buffer_.data());
  if (std::fwrite(buffer_.data(), 1, bytes, file_) != bytes) {
    error_ = std::strerror(errno);
    failed_ = true;
    return false;
  }
  frames_ += frames;
  return true;
}

bool WavFileWriter::finish() {
  if (!file_) return false;
  bool ok = !failed_;
  // If 1000 frames were planned and 800 written, the header is overwritten in place, which works
  // because its size does not depend on the count. On a pipe the seek fails, and so does finish().
  if (ok && frames_ != headerFrames_) {
    ok = std::fseek(file_, 0, SEEK_SET) == 0 && writeHeader(frames_);
    if (!ok) error_ = "cannot update the header";
  }
  if (!owned_) {
    if (ok && std::fflush(file_) != 0) {
      error_ = std::strerror(errno);
      ok = false;
    }
    file_ = nullptr;
    return ok;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (ok && !closed) error_ = std::strerror(errno);
  ok = ok && closed;
  // Removed only after closing, so that no incomplete file stays under the name.
  if (!ok) std::remove(path_.c_str());
  return ok;
}

void WavFileWriter::abandon() {
  // After finish() there is no file left here, so the destructor does not remove a finished one.
  if (!file_) return;
  if (!owned_) {
    file_ = nullptr;
    return;
  }
  std::fclose(file_);
  file_ = nullptr;
  std::remove(path_.c_str());
}

}  // namespace quor::host
