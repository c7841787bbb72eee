/*
 * Encodes stereo audio as big-endian AIFF or AIFF-C and sends it through a stdio stream. open()
 * writes a header for the planned frame count, write() encodes each block into a reused buffer and
 * appends it, and finish() rewrites the header if the final count differs. Both headers come from
 * header(), whose length depends only on the encoding, so the rewrite covers exactly the old one
 * and no samples. A failure in write() is remembered and makes later writes and finish() fail too.
 */
#include "host/aiff_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace quor::host {

namespace {

constexpr std::uint16_t kChannels = 2;
// "FORM" header 12; "FVER" 8 + 4 (AIFF-C only); "COMM" 8 + 18, or 8 + 36 with
// the compression type and its name; "SSND" 8 + offset and block size 8.
constexpr std::uint32_t kAiffHeaderBytes = 12 + 26 + 16;
constexpr std::uint32_t kAifcHeaderBytes = 12 + 12 + 44 + 16;

// Keeps the low 16 bits, so a negative sample converted to unsigned comes out in two's complement:
// -1 gives FF FF.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The sample rate as an 80-bit IEEE extended number (sign, 15-bit exponent,
// 64-bit mantissa with its leading one): exact for every whole rate.
void putRate(std::vector<std::uint8_t>& out, std::uint32_t rate) {
  // Finds the highest set bit. For 48000 (0xBB80) that is bit 15, so the biased exponent is 16398
  // (0x400E) and the field starts 40 0E BB 80.
  int exponent = 31;
  while (exponent > 0 && (rate >> exponent) == 0) --exponent;
  put16(out, static_cast<std::uint32_t>(16383 + exponent));
  // Moves the highest set bit to bit 63, because this format stores the leading one explicitly.
  const std::uint64_t mantissa = static_cast<std::uint64_t>(rate) << (63 - exponent);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>((mantissa >> shift) & 0xFF));
}

std::uint32_t headerBytes(WavEncoding encoding) {
  return encoding == WavEncoding::kFloat32 ? kAifcHeaderBytes : kAiffHeaderBytes;
}

std::vector<std::uint8_t> header(WavEncoding encoding, std::uint32_t sampleRate, std::uint64_t frames) {
  const bool aifc = encoding == WavEncoding::kFloat32;
  const auto bytesPerSample = static_cast<std::uint32_t>(wavBytesPerSample(encoding));
  // Fits 32 bits only while frames is at most maxAiffFrames(); open() and write() check that
  // before a header is built.
  const auto dataBytes = static_cast<std::uint32_t>(frames * kChannels * bytesPerSample);
  std::vector<std::uint8_t> out;
  out.reserve(headerBytes(encoding));
  putTag(out, "FORM");
  // The FORM size leaves out its own tag and size field, hence the 8. For 100 frames of 16-bit
  // audio it is 54 - 8 + 400 = 446.
  put32(out, headerBytes(encoding) - 8 + dataBytes);
  putTag(out, aifc ? "AIFC" : "AIFF");
  if (aifc) {
    putTag(out, "FVER");
    put32(out, 4);
    put32(out, 0xA2805140u);  // AIFF-C version 1
  }
  putTag(out, "COMM");
  put32(out, aifc ? 36 : 18);
  put16(out, kChannels);
  put32(out, static_cast<std::uint32_t>(frames));
  put16(out, 8 * bytesPerSample);
  putRate(out, sampleRate);
  if (aifc) {
    putTag(out, "fl32");
    // The compression name as a Pascal string, padded to an even length.
    const char name[] = "32-bit float";
    // sizeof includes the terminating zero, so the length byte is 12. Length and text make 13
    // bytes, and the zero after them brings the field to 14.
    out.push_back(static_cast<std::uint8_t>(sizeof name - 1));
    out.insert(out.end(), name, name + sizeof name - 1);
    out.push_back(0);
  }
  putTag(out, "SSND");
  // The 8 covers the two fields that follow. Two channels keep dataBytes even at any sample size,
  // so the chunk needs no pad byte.
  put32(out, 8 + dataBytes);
  put32(out, 0);  // offset
  put32(out, 0);  // block size
  return out;
}

// The WAV writer's rounding: the nearest integer step of a full scale of
// 2^(bits-1), clipped, NaN as 0 (the tools' tests compare the two files).
std::int32_t quantize(float value, double fullScale) {
  double scaled = static_cast<double>(value) * fullScale;
  // Only NaN differs from itself. It has to go before the clipping, where both comparisons would
  // be false and the integer cast undefined.
  if (!(scaled == scaled)) scaled = 0.0;
  scaled = std::floor(scaled + 0.5);
  // The positive side ends one step short: in 16 bits 1.0 scales to 32768 and is clipped to 32767,
  // while -1.0 stays at -32768.
  if (scaled > fullScale - 1.0) scaled = fullScale - 1.0;
  if (scaled < -fullScale) scaled = -fullScale;
  return static_cast<std::int32_t>(scaled);
}

void putSample(std::vector<std::uint8_t>& out, WavEncoding encoding, float value) {
  switch (encoding) {
    case WavEncoding::kInt16:
      put16(out, static_cast<std::uint32_t>(quantize(value, 32768.0)));
      break;
    case WavEncoding::kInt24: {
      const auto v = static_cast<std::uint32_t>(quantize(value, 8388608.0));
      out.push_back(static_cast<std::uint8_t>(v >> 16));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v));
      break;
    }
    case WavEncoding::kFloat32: {
      std::uint32_t bits;
      // Float samples keep their exact bits, so values beyond full scale and NaN pass through
      // unclipped. Going through an integer makes the byte order independent of the host.
      std::memcpy(&bits, &value, sizeof bits);
      put32(out, bits);
      break;
    }
  }
}

}  // namespace

std::uint64_t maxAiffFrames(WavEncoding encoding) {
  // Taking the header off first keeps the 32-bit FORM size from overflowing. With 2-byte samples
  // the limit is (4294967295 - 54) / 4 = 1073741810 frames.
  return (0xFFFFFFFFull - headerBytes(encoding)) / (kChannels * static_cast<std::uint64_t>(wavBytesPerSample(encoding)));
}

bool AiffStreamWriter::writeHeader(std::uint64_t frames) {
  const std::vector<std::uint8_t> bytes = header(encoding_, sampleRate_, frames);
  // Remembers what the header claims, so finish() can tell whether it needs patching.
  headerFrames_ = frames;
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool AiffStreamWriter::open(std::FILE* stream, WavEncoding encoding, std::uint32_t sampleRate,
                            std::uint64_t plannedFrames) {
  file_ = nullptr;
  encoding_ = encoding;
  sampleRate_ = sampleRate;
  frames_ = 0;
  failed_ = false;
  // Checked before any output, so a refused plan leaves the stream untouched. file_ is still null
  // then, which makes write() and finish() return false.
  if (plannedFrames > maxAiffFrames(encoding)) {
    error_ = "the audio would not fit an AIFF file (4 GB)";
    return false;
  }
  file_ = stream;
  // The stream should stand at its beginning here, since finish() seeks to offset 0 to patch the
  // header.
  if (!writeHeader(plannedFrames)) {
    error_ = std::strerror(errno);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool AiffStreamWriter::write(const float* left, const float* right, std::size_t frames) {
  if (!file_ || failed_) return false;
  // A block that would cross the limit is refused whole, and the writer stays failed from then on.
  if (frames_ + frames > maxAiffFrames(encoding_)) {
    error_ = "the audio would not fit an AIFF file (4 GB)";
    failed_ = true;
    return false;
  }
  // clear() keeps the capacity, so blocks of a steady size stop allocating after the first.
  buffer_.clear();
  buffer_.reserve(frames * kChannels * static_cast<std::size_t>(wavBytesPerSample(encoding_)));
  for (std::size_t i = 0; i < frames; ++i) {
    putSample(buffer_, encoding_, left[i]);
    putSample(buffer_, encoding_, right[i]);
  }
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    error_ = std::strerror(errno);
    failed_ = true;
    return false;
  }
  frames_ += frames;
  return true;
}

bool AiffStreamWriter::finish() {
  if (!file_) return false;
  bool ok = !failed_;
  // A correct plan needs no seek, so a stream that cannot seek, such as a pipe, works when the
  // planned count is met.
  if (ok && frames_ != headerFrames_) {
    ok = std::fseek(file_, 0, SEEK_SET) == 0 && writeHeader(frames_);
    if (!ok) error_ = "cannot update the header";
  }
  // fwrite may only have filled the stdio buffer, so an error such as a full disk can first show
  // up here.
  if (ok && std::fflush(file_) != 0) {
    error_ = std::strerror(errno);
    ok = false;
  }
  // After a patch the stream stands behind the header, not at the end; dropping it stops a late
  // write() from overwriting samples.
  file_ = nullptr;
  return ok;
}

}  // namespace quor::host
