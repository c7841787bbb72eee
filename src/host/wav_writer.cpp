/*
 * Builds a whole WAV image in memory, then puts it on disk in one write. The encoder appends its
 * fields in file order, low byte first, with the sizes worked out from the frame count beforehand.
 * An empty image is its failure signal, which the writer checks before opening, and so truncating,
 * the file.
 */
#include "host/wav_writer.h"

#include <cstdio>
#include <cstring>

namespace quor::host {

namespace {

constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kBitsPerSample = 32;
constexpr std::uint32_t kBytesPerFrame = kChannels * kBitsPerSample / 8;
// Everything in front of the sample data: RIFF header 12, "fmt " 8 + 18, "fact" 8 + 4, "data" header 8.
constexpr std::uint32_t kHeaderBytes = 12 + 26 + 12 + 8;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<std::uint8_t> encodeWavFloatStereo(const float* interleaved, std::size_t frames,
                                               std::uint32_t sampleRate) {
  std::vector<std::uint8_t> out;
  // Tested before the count is narrowed to 32 bits, so neither size field can wrap: at most
  // (4294967295 - 58) / 8 = 536870904 frames pass. Zero frames give a 58-byte image, not an empty
  // one.
  if (frames > (0xFFFFFFFFu - kHeaderBytes) / kBytesPerFrame) return out;
  const auto dataBytes = static_cast<std::uint32_t>(frames) * kBytesPerFrame;
  out.reserve(kHeaderBytes + dataBytes);
  putTag(out, "RIFF");
  // Leaves out the tag and this size field itself: 100 frames give 58 - 8 + 800 = 850.
  put32(out, kHeaderBytes - 8 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 18);
  put16(out, kFormatFloat);
  put16(out, kChannels);
  put32(out, sampleRate);
  put32(out, sampleRate * kBytesPerFrame);
  put16(out, static_cast<std::uint16_t>(kBytesPerFrame));
  put16(out, kBitsPerSample);
  put16(out, 0);  // no extension bytes
  putTag(out, "fact");
  put32(out, 4);
  put32(out, static_cast<std::uint32_t>(frames));
  putTag(out, "data");
  put32(out, dataBytes);
  for (std::size_t i = 0; i < frames * kChannels; ++i) {
    std::uint32_t bits;
    // Takes the bit pattern unconverted: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&bits, &interleaved[i], sizeof bits);
    put32(out, bits);
  }
  return out;
}

bool writeWavFloatStereo(const std::string& path, const float* interleaved, std::size_t frames,
                         std::uint32_t sampleRate) {
  const std::vector<std::uint8_t> image = encodeWavFloatStereo(interleaved, frames, sampleRate);
  if (image.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  // Runs even after a short write, to release the handle; buffered bytes can still fail to be
  // written here.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace quor::host
