// WAV and AIFF/AIFC decoding (FLAC streams go to samples/flac_decoder.cpp).
// The bytes come from a file the user chose, so every read is checked
// against the length first: a chunk is only looked at once its whole body is
// known to lie inside the buffer, and the frame loop only runs over a data
// range that the chunk walk has proved to be inside it.
//
// Samples go from the file bytes straight into the new sample's frames in one
// pass; each data type has its own loop so the common formats stay close to
// the speed of a plain copy.
#include "samples/decoder.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "samples/flac_decoder.h"

namespace quor {

namespace {

static_assert(sizeof kUnsupportedFileMessage <= kDecoderMessageBytes);
static_assert(sizeof kSampleLengthMessage <= kDecoderMessageBytes);

constexpr std::size_t kChunkHeaderBytes = 8;
constexpr double kMaxSeconds = 60.0;

void setMessage(char* message, const char* text) {
  if (message) std::memcpy(message, text, std::strlen(text) + 1);
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }
std::uint64_t be64(const std::uint8_t* p) { return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4); }

bool isId(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

enum class FileKind { Wave, Aiff };

// What the chunk walk gathers; a later chunk of a kind replaces what an
// earlier one of that kind gave.
struct SoundFormat {
  FileKind kind;
  bool aifc;
  std::uint16_t channels;
  double sampleRate;
  std::uint16_t bits;
  std::uint32_t blockAlign;  // bytes per frame
  bool isFloat;
  bool signed8;
  bool bigEndian;
  bool hasData;
  std::size_t dataOffset;
  std::uint32_t dataSize;
  std::uint32_t framesDeclared;  // AIFF only; 0 = not declared
};

std::uint32_t bytesPerSample(std::uint16_t bits) { return (static_cast<std::uint32_t>(bits) + 7) / 8; }

bool readWaveFormat(const std::uint8_t* body, std::uint32_t size, SoundFormat& format) {
  if (size < 16) return false;
  std::uint16_t tag = le16(body);
  constexpr std::uint16_t kExtensible = 0xFFFE;
  if (tag == kExtensible) {
    if (size < 40) return false;
    tag = le16(body + 24);  // the first two bytes of the sub-format identifier
  }
  constexpr std::uint16_t kPcm = 1;
  constexpr std::uint16_t kIeeeFloat = 3;
  if (tag != kPcm && tag != kIeeeFloat) return false;
  format.channels = le16(body + 2);
  format.sampleRate = static_cast<double>(le32(body + 4));
  format.blockAlign = le16(body + 12);
  format.bits = le16(body + 14);
  format.isFloat = tag == kIeeeFloat;
  format.signed8 = format.bits != 8;  // 8-bit WAVE data is unsigned
  return true;
}

// The 80-bit extended rate; a negative sign has already been refused.
double extendedRate(const std::uint8_t* p) {
  const int exponent = be16(p) & 0x7FFF;
  const std::uint64_t mantissa = be64(p + 2);
  return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

bool readAiffCommon(const std::uint8_t* body, std::uint32_t size, SoundFormat& format) {
  if (size < 18) return false;
  if (body[8] & 0x80) return false;
  format.channels = be16(body);
  format.framesDeclared = be32(body + 2);
  format.bits = be16(body + 6);
  format.sampleRate = extendedRate(body + 8);
  format.blockAlign = format.channels * bytesPerSample(format.bits);
  format.isFloat = false;
  format.signed8 = true;
  format.bigEndian = true;
  if (!format.aifc) return true;
  if (size < 22) return false;
  const std::uint8_t* compression = body + 18;
  if (isId(compression, "NONE") || isId(compression, "twos")) return true;
  if (isId(compression, "sowt")) {
    format.bigEndian = false;
    return true;
  }
  if (isId(compression, "fl32") || isId(compression, "FL32")) {
    format.isFloat = true;
    format.bits = 32;
    return true;
  }
  if (isId(compression, "fl64") || isId(compression, "FL64")) {
    format.isFloat = true;
    format.bits = 64;
    return true;
  }
  return false;
}

bool readAiffSoundData(std::size_t bodyOffset, const std::uint8_t* body, std::uint32_t size, SoundFormat& format) {
  if (size < 8) return false;
  const std::uint32_t offset = be32(body);
  if (offset > size - 8) return false;
  format.hasData = true;
  format.dataOffset = bodyOffset + 8 + offset;
  format.dataSize = size - 8 - offset;
  return true;
}

bool readChunk(const std::uint8_t* bytes, std::size_t bodyOffset, const std::uint8_t* id, std::uint32_t size,
               SoundFormat& format) {
  const std::uint8_t* body = bytes + bodyOffset;
  if (format.kind == FileKind::Wave) {
    if (isId(id, "fmt ")) return readWaveFormat(body, size, format);
    if (isId(id, "data")) {
      format.hasData = true;
      format.dataOffset = bodyOffset;
      format.dataSize = size;
    }
    return true;
  }
  if (isId(id, "COMM")) return readAiffCommon(body, size, format);
  if (isId(id, "SSND")) return readAiffSoundData(bodyOffset, body, size, format);
  return true;
}

bool readHeader(const std::uint8_t* bytes, std::size_t length, SoundFormat& format) {
  if (length < 12) return false;
  if (isId(bytes, "RIFF") && isId(bytes + 8, "WAVE")) {
    format.kind = FileKind::Wave;
  } else if (isId(bytes, "FORM") && (isId(bytes + 8, "AIFF") || isId(bytes + 8, "AIFC"))) {
    format.kind = FileKind::Aiff;
    format.aifc = isId(bytes + 8, "AIFC");
  } else {
    return false;
  }
  return length >= 20;
}

bool walkChunks(const std::uint8_t* bytes, std::size_t length, SoundFormat& format) {
  std::size_t offset = 12;
  // offset may pass length by the pad byte of a last odd-sized chunk.
  while (offset <= length && length - offset >= kChunkHeaderBytes) {
    const std::uint8_t* header = bytes + offset;
    const std::uint32_t size = format.kind == FileKind::Wave ? le32(header + 4) : be32(header + 4);
    const std::size_t bodyOffset = offset + kChunkHeaderBytes;
    if (size > length - bodyOffset) return false;
    if (!readChunk(bytes, bodyOffset, header, size, format)) return false;
    offset = bodyOffset + size + (size & 1u);
  }
  return true;
}

bool acceptable(const SoundFormat& format) {
  if (format.channels != 1 && format.channels != 2) return false;
  if (!format.hasData) return false;
  if (format.blockAlign == 0) return false;
  if (!std::isfinite(format.sampleRate) || format.sampleRate < kMinSampleRate || format.sampleRate > kMaxSampleRate)
    return false;
  const std::uint16_t bits = format.bits;
  if (format.isFloat ? (bits != 32 && bits != 64) : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
  return format.blockAlign >= format.channels * bytesPerSample(bits);
}

std::uint32_t frameCountOf(const SoundFormat& format) {
  std::uint32_t frames = format.dataSize / format.blockAlign;
  if (format.kind == FileKind::Aiff && format.framesDeclared != 0 && format.framesDeclared < frames)
    frames = format.framesDeclared;
  return frames;
}

bool frameCountAllowed(std::uint32_t frames, double sampleRate) {
  const auto longest = static_cast<std::uint64_t>(kMaxSeconds * sampleRate);
  return frames >= kMinSampleFrames && frames <= longest && frames <= kMaxSampleFrames;
}

// Readers: one sample at p to a float. The rules are stated in double
// precision; for integers up to 24 bits the float route is exact (the value
// fits the mantissa and the scale is a power of two), and for 32 bits both
// routes round the same value once, so the results are identical.
//
// Readers of the common formats also have an SSE2 run converter that does
// the same arithmetic four samples at a time; vectorRun converts a prefix of
// a packed run and returns how many samples it did, never reading past the
// run's last byte. The scalar read finishes the rest.
struct NoVectorRun {
  template <bool Duplicate>
  static std::size_t vectorRun(const std::uint8_t*, std::size_t, float*) {
    return 0;
  }
};

#if defined(__SSE2__)
// Stores four values at run index i: as they are, or each twice (mono into
// interleaved stereo).
template <bool Duplicate>
void storeFour(float* dst, std::size_t i, __m128 values) {
  if constexpr (Duplicate) {
    _mm_storeu_ps(dst + 2 * i, _mm_unpacklo_ps(values, values));
    _mm_storeu_ps(dst + 2 * i + 4, _mm_unpackhi_ps(values, values));
  } else {
    _mm_storeu_ps(dst + i, values);
  }
}

__m128i load16Bytes(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i swapBytesIn16(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); }
__m128i swapBytesIn32(__m128i x) {
  x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
  return swapBytesIn16(x);
}

// limitFloat on four values.
__m128 limitFour(__m128 v) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 magnitude = _mm_andnot_ps(sign, v);
  const __m128 inRange = _mm_cmple_ps(magnitude, _mm_set1_ps(8.0f));
  const __m128 finite = _mm_cmplt_ps(magnitude, _mm_set1_ps(INFINITY));
  const __m128 clamped = _mm_or_ps(_mm_and_ps(sign, v), _mm_set1_ps(8.0f));
  return _mm_or_ps(_mm_and_ps(inRange, v), _mm_and_ps(_mm_andnot_ps(inRange, finite), clamped));
}
#endif

struct ReadU8 : NoVectorRun {
  static constexpr std::uint32_t kBytes = 1;
  static float read(const std::uint8_t* p) { return static_cast<float>(static_cast<int>(p[0]) - 128) * 0x1p-7f; }
};
struct ReadS8 : NoVectorRun {
  static constexpr std::uint32_t kBytes = 1;
  static float read(const std::uint8_t* p) { return static_cast<float>(static_cast<std::int8_t>(p[0])) * 0x1p-7f; }
};

template <bool BigEndian>
struct ReadS16 {
  static constexpr std::uint32_t kBytes = 2;
  static float read(const std::uint8_t* p) {
    return static_cast<float>(static_cast<std::int16_t>(BigEndian ? be16(p) : le16(p))) * 0x1p-15f;
  }
  template <bool Duplicate>
  static std::size_t vectorRun([[maybe_unused]] const std::uint8_t* src, [[maybe_unused]] std::size_t count,
                               [[maybe_unused]] float* dst) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(0x1p-15f);
    for (; i + 8 <= count; i += 8) {
      __m128i x = load16Bytes(src + 2 * i);
      if constexpr (BigEndian) x = swapBytesIn16(x);
      // Each 16-bit value doubled into a 32-bit lane, then shifted down with its sign.
      const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
      const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
      storeFour<Duplicate>(dst, i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
      storeFour<Duplicate>(dst, i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
#endif
    return i;
  }
};

template <bool BigEndian>
struct ReadS24 {
  static constexpr std::uint32_t kBytes = 3;
  static float read(const std::uint8_t* p) {
    const std::uint32_t raw = BigEndian ? (static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2])
                                        : (static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0]);
    const std::int32_t value = static_cast<std::int32_t>(raw << 8) >> 8;
    return static_cast<float>(value) * 0x1p-23f;
  }
  template <bool Duplicate>
  static std::size_t vectorRun([[maybe_unused]] const std::uint8_t* src, [[maybe_unused]] std::size_t count,
                               [[maybe_unused]] float* dst) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(0x1p-23f);
    // Four samples use 12 of the 16 bytes loaded.
    for (; 3 * i + 16 <= 3 * count; i += 4) {
      const __m128i x = load16Bytes(src + 3 * i);
      const __m128i first = _mm_unpacklo_epi32(x, _mm_srli_si128(x, 3));
      const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(x, 6), _mm_srli_si128(x, 9));
      __m128i v = _mm_unpacklo_epi64(first, second);  // lane k holds bytes 3k .. 3k + 3
      if constexpr (BigEndian) {
        // Reversed, the three bytes are the lane's top 24 bits, most significant first.
        v = _mm_srai_epi32(swapBytesIn32(v), 8);
      } else {
        v = _mm_srai_epi32(_mm_slli_epi32(v, 8), 8);
      }
      storeFour<Duplicate>(dst, i, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
    }
#endif
    return i;
  }
};

template <bool BigEndian>
struct ReadS32 {
  static constexpr std::uint32_t kBytes = 4;
  static float read(const std::uint8_t* p) {
    return static_cast<float>(static_cast<std::int32_t>(BigEndian ? be32(p) : le32(p))) * 0x1p-31f;
  }
  template <bool Duplicate>
  static std::size_t vectorRun([[maybe_unused]] const std::uint8_t* src, [[maybe_unused]] std::size_t count,
                               [[maybe_unused]] float* dst) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(0x1p-31f);
    for (; i + 4 <= count; i += 4) {
      __m128i x = load16Bytes(src + 4 * i);
      if constexpr (BigEndian) x = swapBytesIn32(x);
      storeFour<Duplicate>(dst, i, _mm_mul_ps(_mm_cvtepi32_ps(x), scale));
    }
#endif
    return i;
  }
};

// Not finite becomes 0; the rest is clamped to [-8, 8].
float limitFloat(float value) {
  if (std::fabs(value) <= 8.0f) return value;
  if (!std::isfinite(value)) return 0.0f;
  return value > 0.0f ? 8.0f : -8.0f;
}

template <bool BigEndian>
struct ReadF32 {
  static constexpr std::uint32_t kBytes = 4;
  static float read(const std::uint8_t* p) {
    const std::uint32_t bits = BigEndian ? be32(p) : le32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return limitFloat(value);
  }
  template <bool Duplicate>
  static std::size_t vectorRun([[maybe_unused]] const std::uint8_t* src, [[maybe_unused]] std::size_t count,
                               [[maybe_unused]] float* dst) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
      __m128i x = load16Bytes(src + 4 * i);
      if constexpr (BigEndian) x = swapBytesIn32(x);
      storeFour<Duplicate>(dst, i, limitFour(_mm_castsi128_ps(x)));
    }
#endif
    return i;
  }
};

template <bool BigEndian>
struct ReadF64 : NoVectorRun {
  static constexpr std::uint32_t kBytes = 8;
  static float read(const std::uint8_t* p) {
    const std::uint64_t bits = BigEndian ? be64(p) : le64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!(std::fabs(value) <= 8.0)) value = std::isfinite(value) ? (value > 0.0 ? 8.0 : -8.0) : 0.0;
    return static_cast<float>(value);
  }
};

// Samples that follow each other without gaps: a stereo file is one run of
// 2 * frames samples, a mono file a run of frames samples stored twice each.
template <class Reader, bool Duplicate>
void convertRun(const std::uint8_t* src, std::size_t count, float* dst) {
  std::size_t i = Reader::template vectorRun<Duplicate>(src, count, dst);
  for (; i < count; ++i) {
    const float value = Reader::read(src + Reader::kBytes * i);
    if constexpr (Duplicate) {
      dst[2 * i] = value;
      dst[2 * i + 1] = value;
    } else {
      dst[i] = value;
    }
  }
}

// Frames with bytes between them (block align above the samples' size).
template <class Reader>
void convertSpaced(const std::uint8_t* src, std::size_t stride, std::uint32_t frames, bool stereo, float* dst) {
  for (std::uint32_t k = 0; k < frames; ++k, src += stride) {
    const float left = Reader::read(src);
    dst[2 * k] = left;
    dst[2 * k + 1] = stereo ? Reader::read(src + Reader::kBytes) : left;
  }
}

template <class Reader>
void convertFrames(const std::uint8_t* src, std::size_t stride, std::uint32_t frames, bool stereo, float* dst) {
  const std::size_t channels = stereo ? 2 : 1;
  if (stride != channels * Reader::kBytes) {
    convertSpaced<Reader>(src, stride, frames, stereo, dst);
  } else if (stereo) {
    convertRun<Reader, false>(src, 2 * static_cast<std::size_t>(frames), dst);
  } else {
    convertRun<Reader, true>(src, frames, dst);
  }
}

using ConvertFn = void (*)(const std::uint8_t*, std::size_t, std::uint32_t, bool, float*);

template <template <bool> class Reader>
ConvertFn byOrder(bool bigEndian) {
  return bigEndian ? convertFrames<Reader<true>> : convertFrames<Reader<false>>;
}

ConvertFn converterFor(const SoundFormat& format) {
  const bool big = format.bigEndian;
  if (format.isFloat) return format.bits == 32 ? byOrder<ReadF32>(big) : byOrder<ReadF64>(big);
  switch (format.bits) {
    case 8: return format.signed8 ? convertFrames<ReadS8> : convertFrames<ReadU8>;
    case 16: return byOrder<ReadS16>(big);
    case 24: return byOrder<ReadS24>(big);
    default: return byOrder<ReadS32>(big);
  }
}

}  // namespace

Sample* decodeAudioFile(const std::uint8_t* bytes, std::size_t length, char* message) {
  setMessage(message, kUnsupportedFileMessage);
  if (!bytes) return nullptr;
  if (isFlacFile(bytes, length)) return decodeFlacFile(bytes, length, message);
  SoundFormat format{};
  if (!readHeader(bytes, length, format)) return nullptr;
  if (!walkChunks(bytes, length, format)) return nullptr;
  if (!acceptable(format)) return nullptr;
  const std::uint32_t frames = frameCountOf(format);
  if (!frameCountAllowed(frames, format.sampleRate)) {
    setMessage(message, kSampleLengthMessage);
    return nullptr;
  }
  Sample* sample = createSampleForOverwrite(frames, format.sampleRate);  // the converter writes every frame
  if (!sample) {
    setMessage(message, kSampleMemoryMessage);
    return nullptr;
  }
  converterFor(format)(bytes + format.dataOffset, format.blockAlign, frames, format.channels == 2, sample->frames);
  return sample;
}

}  // namespace quor
