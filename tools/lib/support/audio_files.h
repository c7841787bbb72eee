// The one encoder of WAV (and AIFF/AIFC) files of the tools and tests:
// chunks, containers, "fmt " chunks and the sample formats. The test
// fixtures build whole file images of any format with it; the tools' file
// writer (host/wav_writer.h) writes the head with riffWaveHead() and then
// the samples, block by block, with appendWaveSample().
// Header-only. Chunks are written as given (in order, pad byte after an odd
// body), so tests can also build files that are wrong on purpose. Pure
// functions: callable from any thread.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quor::audiofiles {

using Bytes = std::vector<std::uint8_t>;

inline void appendLE(Bytes& out, std::uint64_t value, int bytes) {
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}
inline void appendBE(Bytes& out, std::uint64_t value, int bytes) {
  for (int b = bytes - 1; b >= 0; --b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}
inline void appendId(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

// An integer sample of 1 to 4 bytes (two's complement, or offset binary for
// unsigned 8-bit WAVE data when the caller passes byte values).
inline void appendInt(Bytes& out, std::int64_t value, int bytes, bool bigEndian) {
  const auto raw = static_cast<std::uint64_t>(value);
  bigEndian ? appendBE(out, raw, bytes) : appendLE(out, raw, bytes);
}
inline void appendFloat32(Bytes& out, float value, bool bigEndian) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bigEndian ? appendBE(out, bits, 4) : appendLE(out, bits, 4);
}
inline void appendFloat64(Bytes& out, double value, bool bigEndian) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bigEndian ? appendBE(out, bits, 8) : appendLE(out, bits, 8);
}

struct Chunk {
  std::string id;  // four characters
  Bytes body;
  // Written instead of body.size() when set, e.g. to claim more than is there.
  bool overrideSize = false;
  std::uint32_t declaredSize = 0;
};

inline Chunk withDeclaredSize(Chunk chunk, std::uint32_t size) {
  chunk.overrideSize = true;
  chunk.declaredSize = size;
  return chunk;
}

// pendingBytes: bytes that the caller appends after the chunks and the
// container size counts (the samples of a file written block by block).
inline Bytes container(const char* magic, const char* form, bool bigEndian, const std::vector<Chunk>& chunks,
                       std::uint32_t pendingBytes = 0) {
  Bytes out;
  appendId(out, magic);
  appendLE(out, 0, 4);  // container size, patched below
  appendId(out, form);
  for (const Chunk& chunk : chunks) {
    appendId(out, chunk.id.c_str());
    const auto size = chunk.overrideSize ? chunk.declaredSize : static_cast<std::uint32_t>(chunk.body.size());
    bigEndian ? appendBE(out, size, 4) : appendLE(out, size, 4);
    out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    if (chunk.body.size() % 2 == 1) out.push_back(0);
  }
  const auto formSize = static_cast<std::uint32_t>(out.size() - 8 + pendingBytes);
  for (int b = 0; b < 4; ++b) {
    const int shift = bigEndian ? 8 * (3 - b) : 8 * b;
    out[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(formSize >> shift);
  }
  return out;
}

inline Bytes riffWave(const std::vector<Chunk>& chunks) { return container("RIFF", "WAVE", false, chunks); }
inline Bytes aiffForm(bool aifc, const std::vector<Chunk>& chunks) {
  return container("FORM", aifc ? "AIFC" : "AIFF", true, chunks);
}

inline constexpr std::uint16_t kWavePcm = 1;
inline constexpr std::uint16_t kWaveFloat = 3;
inline constexpr std::uint16_t kWaveExtensible = 0xFFFE;

// A 16-byte "fmt " chunk; blockAlign 0 means channels * bytes per sample.
inline Chunk waveFmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                     std::uint16_t blockAlign = 0) {
  if (blockAlign == 0) blockAlign = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  Chunk chunk{"fmt ", {}};
  appendLE(chunk.body, tag, 2);
  appendLE(chunk.body, channels, 2);
  appendLE(chunk.body, rate, 4);
  appendLE(chunk.body, static_cast<std::uint64_t>(rate) * blockAlign, 4);
  appendLE(chunk.body, blockAlign, 2);
  appendLE(chunk.body, bits, 2);
  return chunk;
}

// A 40-byte WAVE_FORMAT_EXTENSIBLE "fmt " chunk whose sub-format GUID starts
// with subTag (1 PCM, 3 float).
inline Chunk waveFmtExtensible(std::uint16_t subTag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Chunk chunk = waveFmt(kWaveExtensible, channels, rate, bits);
  appendLE(chunk.body, 22, 2);    // extension size
  appendLE(chunk.body, bits, 2);  // valid bits
  appendLE(chunk.body, channels == 2 ? 3 : 4, 4);
  appendLE(chunk.body, subTag, 2);
  static constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  chunk.body.insert(chunk.body.end(), kGuidTail, kGuidTail + 14);
  return chunk;
}

inline Chunk waveData(Bytes samples) { return Chunk{"data", std::move(samples)}; }

// The 18-byte "fmt " chunk: the 16-byte one and an extension size of 0, the
// form that formats other than integer PCM are to carry.
inline Chunk waveFmtWithExtensionSize(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                      std::uint16_t bits) {
  Chunk chunk = waveFmt(tag, channels, rate, bits);
  appendLE(chunk.body, 0, 2);
  return chunk;
}

// A "fact" chunk: the number of frames.
inline Chunk waveFact(std::uint32_t frames) {
  Chunk chunk{"fact", {}};
  appendLE(chunk.body, frames, 4);
  return chunk;
}

// The head of a WAVE file whose samples the caller appends: the chunks, then
// the header of a "data" chunk of dataBytes (even), which the RIFF size counts.
inline Bytes riffWaveHead(const std::vector<Chunk>& chunks, std::uint32_t dataBytes) {
  std::vector<Chunk> all = chunks;
  all.push_back(withDeclaredSize(Chunk{"data", {}}, dataBytes));
  return container("RIFF", "WAVE", false, all, dataBytes);
}

// A float sample as the nearest step of a signed integer of `bits` bits, full
// scale 2^(bits-1), clipped to the integer's range; NaN gives 0.
inline std::int32_t quantizeSample(float value, int bits) {
  const double fullScale = std::ldexp(1.0, bits - 1);
  double scaled = static_cast<double>(value) * fullScale;
  if (!(scaled == scaled)) scaled = 0.0;  // NaN
  scaled = std::floor(scaled + 0.5);
  if (scaled > fullScale - 1.0) scaled = fullScale - 1.0;
  if (scaled < -fullScale) scaled = -fullScale;
  return static_cast<std::int32_t>(scaled);
}

// One sample of a WAVE "data" chunk: 4 bytes are a 32-bit IEEE float as
// given, 2 or 3 bytes are quantized integer PCM.
inline void appendWaveSample(Bytes& out, float value, int bytesPerSample) {
  if (bytesPerSample == 4) {
    appendFloat32(out, value, false);
  } else {
    appendInt(out, quantizeSample(value, 8 * bytesPerSample), bytesPerSample, false);
  }
}

// The 80-bit extended encoding of a positive rate (0 gives all zeros).
inline Bytes extended80(double rate) {
  Bytes out;
  if (!(rate > 0.0)) {
    out.assign(10, 0);
    return out;
  }
  int exponent = 0;
  const double fraction = std::frexp(rate, &exponent);  // rate = fraction * 2^exponent, fraction in [0.5, 1)
  appendBE(out, static_cast<std::uint64_t>(exponent - 1 + 16383), 2);
  appendBE(out, static_cast<std::uint64_t>(std::ldexp(fraction, 64)), 8);
  return out;
}

// A "COMM" chunk with an explicit 10-byte rate. compression non-null makes
// the AIFC form (22 bytes plus a pascal-string name).
inline Chunk aiffCommRaw(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, const Bytes& rate80,
                         const char* compression = nullptr) {
  Chunk chunk{"COMM", {}};
  appendBE(chunk.body, channels, 2);
  appendBE(chunk.body, frames, 4);
  appendBE(chunk.body, bits, 2);
  chunk.body.insert(chunk.body.end(), rate80.begin(), rate80.end());
  if (compression) {
    appendId(chunk.body, compression);
    chunk.body.push_back(0);  // empty name
    chunk.body.push_back(0);
  }
  return chunk;
}

inline Chunk aiffComm(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, double rate,
                      const char* compression = nullptr) {
  return aiffCommRaw(channels, frames, bits, extended80(rate), compression);
}

// An "SSND" chunk; offset bytes of filler come before the samples.
inline Chunk aiffSsnd(const Bytes& samples, std::uint32_t offset = 0) {
  Chunk chunk{"SSND", {}};
  appendBE(chunk.body, offset, 4);
  appendBE(chunk.body, 0, 4);  // block size
  chunk.body.insert(chunk.body.end(), offset, 0xEE);
  chunk.body.insert(chunk.body.end(), samples.begin(), samples.end());
  return chunk;
}

// Whole files for the common cases; samples are interleaved when stereo.
inline Bytes makeWav16(std::uint16_t channels, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
  Bytes data;
  for (std::int16_t s : samples) appendInt(data, s, 2, false);
  return riffWave({waveFmt(kWavePcm, channels, rate, 16), waveData(std::move(data))});
}

inline Bytes makeWavFloat(std::uint16_t channels, std::uint32_t rate, const std::vector<float>& samples) {
  Bytes data;
  for (float s : samples) appendFloat32(data, s, false);
  return riffWave({waveFmt(kWaveFloat, channels, rate, 32), waveData(std::move(data))});
}

inline bool writeFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace quor::audiofiles
