// FLAC decoding. The bytes come from a file the user chose, so nothing in
// them is trusted: every header field is checked before it sizes anything,
// the bit reader never loads a byte outside the buffer (past the end it reads
// zeros, and the position is checked where a subframe ends), and all sample
// arithmetic wraps instead of overflowing, so that a hostile stream gives
// wrong numbers at worst, which the range check of the decoded samples, the
// checksums and the MD5 signature then refuse.
//
// A frame is decoded into one buffer per channel (32-bit integers; the side
// channel of a 32-bit stereo stream has 33 bits and a 64-bit buffer of its
// own), undone from its stereo coding, checked against the stream's width,
// added to the MD5 signature and written into the sample as floats, while it
// is still in the cache.
#include "samples/flac_decoder.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/workers.h"
#include "samples/decoder.h"
#include "samples/md5.h"

namespace quor {

namespace {

static_assert(sizeof kFlacSignatureMessage <= kDecoderMessageBytes);
static_assert(sizeof kFlacDamagedMessage <= kDecoderMessageBytes);
static_assert(sizeof kFlacChecksumMessage <= kDecoderMessageBytes);
static_assert(sizeof kFlacTruncatedMessage <= kDecoderMessageBytes);

constexpr double kMaxSeconds = 60.0;
constexpr std::uint32_t kMaxBlockSize = 65535;
constexpr int kMaxLpcOrder = 32;
constexpr std::size_t kStreamInfoBytes = 34;

void setMessage(char* message, const char* text) {
  if (message) std::memcpy(message, text, std::strlen(text) + 1);
}

// One load and a byte swap (x86 is little-endian).
std::uint64_t be64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

int countLeadingZeros(std::uint64_t x) { return __builtin_clzll(x); }  // x != 0

// ---------------------------------------------------------------------------
// Checksums: CRC-8 (polynomial x^8 + x^2 + x + 1) over each frame header and
// CRC-16 (x^16 + x^15 + x^2 + 1) over each whole frame, both most significant
// bit first from zero. The CRC-16 runs over eight bytes a step (slicing).

struct CrcTables {
  std::uint8_t crc8[256];
  std::uint16_t crc16[8][256];
};

constexpr CrcTables makeCrcTables() {
  CrcTables t{};
  for (unsigned n = 0; n < 256; ++n) {
    unsigned c8 = n;
    unsigned c16 = n << 8;
    for (int bit = 0; bit < 8; ++bit) {
      c8 = (c8 & 0x80 ? (c8 << 1) ^ 0x07 : c8 << 1) & 0xFF;
      c16 = (c16 & 0x8000 ? (c16 << 1) ^ 0x8005 : c16 << 1) & 0xFFFF;
    }
    t.crc8[n] = static_cast<std::uint8_t>(c8);
    t.crc16[0][n] = static_cast<std::uint16_t>(c16);
  }
  for (unsigned n = 0; n < 256; ++n) {
    for (int k = 1; k < 8; ++k) {
      const unsigned prev = t.crc16[k - 1][n];
      t.crc16[k][n] = static_cast<std::uint16_t>((prev << 8 & 0xFFFF) ^ t.crc16[0][prev >> 8]);
    }
  }
  return t;
}

constexpr CrcTables kCrc = makeCrcTables();

std::uint8_t crc8(const std::uint8_t* p, std::size_t n) {
  unsigned c = 0;
  for (std::size_t i = 0; i < n; ++i) c = kCrc.crc8[c ^ p[i]];
  return static_cast<std::uint8_t>(c);
}

std::uint16_t crc16(const std::uint8_t* p, std::size_t n) {
  unsigned c = 0;
  for (; n >= 8; n -= 8, p += 8) {
    c = kCrc.crc16[7][(c >> 8) ^ p[0]] ^ kCrc.crc16[6][(c & 0xFF) ^ p[1]] ^ kCrc.crc16[5][p[2]] ^ kCrc.crc16[4][p[3]] ^
        kCrc.crc16[3][p[4]] ^ kCrc.crc16[2][p[5]] ^ kCrc.crc16[1][p[6]] ^ kCrc.crc16[0][p[7]];
  }
  for (; n > 0; --n, ++p) c = (c << 8 & 0xFFFF) ^ kCrc.crc16[0][(c >> 8) ^ *p];
  return static_cast<std::uint16_t>(c);
}

// ---------------------------------------------------------------------------
// The bit reader: most significant bit first. `cache` holds the next bits
// left-aligned, `count` of them valid; the bits below those are either zero
// or the true bits that follow, so loading the same bytes again over them
// changes nothing. Past the buffer's end the reader loads zeros; `next`
// then runs past `size`, and overran() tells.

struct BitReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next;  // the next byte to load
  std::uint64_t cache;
  unsigned count;
};

void refillSlow(BitReader& r) {
  while (r.count < 56) {
    const std::uint64_t byte = r.next < r.size ? r.data[r.next] : 0;
    r.cache |= byte << (56 - r.count);
    r.count += 8;
    ++r.next;
  }
}

// Afterwards at least 56 bits are valid.
inline void refill(BitReader& r) {
  if (r.next + 8 <= r.size) {
    r.cache |= be64(r.data + r.next) >> r.count;
    r.next += (63 - r.count) >> 3;
    r.count |= 56;
  } else {
    refillSlow(r);
  }
}

inline void skipBits(BitReader& r, unsigned n) {  // n <= count, n < 64
  r.cache <<= n;
  r.count -= n;
}

// 0 to 32 bits as an unsigned value.
inline std::uint32_t readBits(BitReader& r, unsigned n) {
  if (n == 0) return 0;
  if (r.count < n) refill(r);
  const auto v = static_cast<std::uint32_t>(r.cache >> (64 - n));
  skipBits(r, n);
  return v;
}

// 1 to 32 bits as a two's complement value.
inline std::int32_t readSigned(BitReader& r, unsigned n) {
  const std::uint32_t v = readBits(r, n) << (32 - n);
  return static_cast<std::int32_t>(v) >> (32 - n);
}

// 1 to 33 bits as a two's complement value.
std::int64_t readSigned64(BitReader& r, unsigned n) {
  if (n <= 32) return readSigned(r, n);
  const std::uint64_t high = readBits(r, n - 32);
  const std::uint64_t v = (high << 32 | readBits(r, 32)) << (64 - n);
  return static_cast<std::int64_t>(v) >> (64 - n);
}

std::uint64_t bitPosition(const BitReader& r) { return static_cast<std::uint64_t>(r.next) * 8 - r.count; }
bool overran(const BitReader& r) { return bitPosition(r) > static_cast<std::uint64_t>(r.size) * 8; }

// A unary run of zeros ended by a one; false when the stream ends first or
// the run passes `limit`.
bool readUnary(BitReader& r, std::uint64_t limit, std::uint64_t& zeros) {
  zeros = 0;
  for (;;) {
    refill(r);
    if (r.cache != 0) {
      const auto z = static_cast<unsigned>(countLeadingZeros(r.cache));
      if (z < r.count) {
        zeros += z;
        skipBits(r, z + 1);
        return zeros <= limit;
      }
    }
    zeros += r.count;
    r.cache = 0;
    r.count = 0;
    if (overran(r) || zeros > limit) return false;
  }
}

// ---------------------------------------------------------------------------
// Residuals: Rice partitions with 4- or 5-bit parameters, or escaped
// partitions of plain signed numbers. Every value must fit 32 bits.

// One Rice value that the fast path could not take: a long unary part, or
// more bits than the cache holds.
bool readRiceSlow(BitReader& r, unsigned k, std::uint32_t& folded) {
  std::uint64_t q = 0;
  if (!readUnary(r, 0xFFFFFFFFu, q)) return false;
  const std::uint64_t v = q << k | readBits(r, k);
  if (v > 0xFFFFFFFFu) return false;
  folded = static_cast<std::uint32_t>(v);
  return true;
}

inline std::int32_t unfold(std::uint32_t v) { return static_cast<std::int32_t>((v >> 1) ^ (0u - (v & 1))); }

bool readRicePartition(BitReader& r, unsigned k, std::int32_t* out, std::uint32_t n) {
  // The reader's state in locals, so that it stays in registers; the rare
  // slow paths take it back into the record.
  const std::uint8_t* const data = r.data;
  const std::size_t fastEnd = r.size >= 8 ? r.size - 8 : 0;
  const bool fastPossible = r.size >= 8;
  std::size_t next = r.next;
  std::uint64_t cache = r.cache;
  unsigned count = r.count;
  std::uint64_t high = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (fastPossible && next <= fastEnd) {
      cache |= be64(data + next) >> count;
      next += (63 - count) >> 3;
      count |= 56;
    } else {
      r.next = next;
      r.cache = cache;
      r.count = count;
      refillSlow(r);
      next = r.next;
      cache = r.cache;
      count = r.count;
    }
    // With no stop bit among the 63 or fewer valid bits, q + 1 exceeds count.
    const auto q = static_cast<unsigned>(countLeadingZeros(cache | 1));
    if (q + 1 + k <= count) {
      // The remainder's k bits follow the stop bit; shifting by q and then
      // by one keeps every shift below 64.
      const std::uint64_t rest = cache << q << 1;
      const std::uint64_t remainder = k ? rest >> (64 - k) : 0;
      cache = rest << k;
      count -= q + 1 + k;
      const std::uint64_t v = static_cast<std::uint64_t>(q) << k | remainder;
      high |= v >> 32;
      out[i] = unfold(static_cast<std::uint32_t>(v));
    } else {
      r.next = next;
      r.cache = cache;
      r.count = count;
      std::uint32_t v;
      if (!readRiceSlow(r, k, v)) return false;
      out[i] = unfold(v);
      next = r.next;
      cache = r.cache;
      count = r.count;
    }
  }
  r.next = next;
  r.cache = cache;
  r.count = count;
  return high == 0;
}

bool readResidual(BitReader& r, std::uint32_t blockSize, unsigned order, std::int32_t* out) {
  const std::uint32_t method = readBits(r, 2);
  if (method > 1) return false;
  const unsigned parameterBits = method == 0 ? 4 : 5;
  const std::uint32_t escape = (1u << parameterBits) - 1;
  const unsigned partitionOrder = readBits(r, 4);
  const std::uint32_t partitionSize = blockSize >> partitionOrder;
  if ((partitionSize << partitionOrder) != blockSize || partitionSize < order) return false;
  const std::uint32_t partitions = 1u << partitionOrder;
  std::uint32_t at = 0;
  for (std::uint32_t p = 0; p < partitions; ++p) {
    const std::uint32_t n = p == 0 ? partitionSize - order : partitionSize;
    const std::uint32_t parameter = readBits(r, parameterBits);
    if (parameter == escape) {
      const unsigned bits = readBits(r, 5);
      if (bits == 0) {
        std::memset(out + at, 0, sizeof(std::int32_t) * n);
      } else {
        for (std::uint32_t i = 0; i < n; ++i) out[at + i] = readSigned(r, bits);
      }
    } else if (!readRicePartition(r, parameter, out + at, n)) {
      return false;
    }
    if (overran(r)) return false;
    at += n;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Prediction. Sample values are restored in place over their residuals.
// Arithmetic is modulo 2^32 (2^64 for the 33-bit side channel): exact for
// every valid stream, whose samples fit their width, and without undefined
// behaviour for any other.

// The fixed polynomial predictors of orders 0 to 4.
template <class T>
void restoreFixed(T* s, std::uint32_t n, unsigned order) {
  using U = std::make_unsigned_t<T>;
  auto u = [](T v) { return static_cast<U>(v); };
  switch (order) {
    case 1:
      for (std::uint32_t i = 1; i < n; ++i) s[i] = static_cast<T>(u(s[i]) + u(s[i - 1]));
      break;
    case 2:
      for (std::uint32_t i = 2; i < n; ++i) s[i] = static_cast<T>(u(s[i]) + 2 * u(s[i - 1]) - u(s[i - 2]));
      break;
    case 3:
      for (std::uint32_t i = 3; i < n; ++i)
        s[i] = static_cast<T>(u(s[i]) + 3 * u(s[i - 1]) - 3 * u(s[i - 2]) + u(s[i - 3]));
      break;
    case 4:
      for (std::uint32_t i = 4; i < n; ++i)
        s[i] = static_cast<T>(u(s[i]) + 4 * u(s[i - 1]) - 6 * u(s[i - 2]) + 4 * u(s[i - 3]) - u(s[i - 4]));
      break;
    default:
      break;
  }
}

// Linear prediction of a fixed order, for 32-bit samples, the sum unrolled. Narrow sums in 32
// bits, which the caller chooses only when no sum of in-range samples can
// exceed them; wide sums in 64 bits, which no product of a 15-bit
// coefficient and a 32-bit sample, 32 times, can exceed.
template <int Order, bool Wide>
void restoreLpcFixedOrder(const std::int32_t* coefficients, unsigned shift, std::int32_t* s, std::uint32_t n) {
  const std::int32_t* c = coefficients;
  for (std::uint32_t i = Order; i < n; ++i) {
    std::int32_t prediction;
    if constexpr (Wide) {
      std::int64_t sum = 0;
#pragma GCC unroll 32
      for (int j = 0; j < Order; ++j) sum += static_cast<std::int64_t>(c[j]) * s[i - 1 - static_cast<std::uint32_t>(j)];
      prediction = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum >> shift)));
    } else {
      std::uint32_t sum = 0;
#pragma GCC unroll 32
      for (int j = 0; j < Order; ++j)
        sum += static_cast<std::uint32_t>(c[j]) * static_cast<std::uint32_t>(s[i - 1 - static_cast<std::uint32_t>(j)]);
      prediction = static_cast<std::int32_t>(sum) >> shift;
    }
    s[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[i]) + static_cast<std::uint32_t>(prediction));
  }
}

using LpcRestore = void (*)(const std::int32_t*, unsigned, std::int32_t*, std::uint32_t);

template <bool Wide, std::size_t... Orders>
constexpr auto lpcTable(std::index_sequence<Orders...>) {
  struct Table {
    LpcRestore byOrder[sizeof...(Orders)];
  };
  return Table{{restoreLpcFixedOrder<static_cast<int>(Orders) + 1, Wide>...}};
}

constexpr auto kNarrowLpc = lpcTable<false>(std::make_index_sequence<kMaxLpcOrder>());
constexpr auto kWideLpc = lpcTable<true>(std::make_index_sequence<kMaxLpcOrder>());

// The 33-bit side channel: 64-bit samples, residuals in their own buffer.
void restoreLpc64(const std::int32_t* c, unsigned order, unsigned shift, const std::int32_t* residual, std::int64_t* s,
                  std::uint32_t n) {
  for (std::uint32_t i = order; i < n; ++i) {
    std::uint64_t sum = 0;
    for (unsigned j = 0; j < order; ++j)
      sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(c[j])) * static_cast<std::uint64_t>(s[i - 1 - j]);
    const std::int64_t prediction = static_cast<std::int64_t>(sum) >> shift;
    s[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(residual[i]) + static_cast<std::uint64_t>(prediction));
  }
}

// ---------------------------------------------------------------------------
// Subframes.

// Where a subframe goes: 32-bit samples, or (wide) 64-bit samples with a
// residual buffer beside them.
struct SubframeOut {
  std::int32_t* narrow;
  std::int64_t* wide;
  std::int32_t* residual;  // wide only
};

enum class Outcome { kOk, kDamaged, kTruncated, kChecksum };

// The largest |prediction| before the shift, for samples of `bits` bits.
std::uint64_t predictionBound(const std::int32_t* c, unsigned order, unsigned bits) {
  std::uint64_t sum = 0;
  for (unsigned j = 0; j < order; ++j)
    sum += static_cast<std::uint64_t>(c[j] < 0 ? -static_cast<std::int64_t>(c[j]) : c[j]);
  return sum << (bits - 1);
}

Outcome readSubframe(BitReader& r, std::uint32_t blockSize, unsigned bits, const SubframeOut& out) {
  const std::uint32_t header = readBits(r, 8);
  if (header & 0x80) return Outcome::kDamaged;
  const unsigned type = header >> 1 & 0x3F;
  unsigned wasted = 0;
  if (header & 1) {
    std::uint64_t zeros = 0;
    if (!readUnary(r, 32, zeros)) return overran(r) ? Outcome::kTruncated : Outcome::kDamaged;
    wasted = static_cast<unsigned>(zeros) + 1;
    if (wasted >= bits) return Outcome::kDamaged;
  }
  const unsigned sampleBits = bits - wasted;
  const bool wide = out.wide != nullptr;
  std::int32_t* narrow = out.narrow;
  std::int64_t* samples64 = out.wide;
  std::int32_t* residual = wide ? out.residual : out.narrow;

  auto store = [&](std::uint32_t i, std::int64_t v) {
    if (wide) {
      samples64[i] = v;
    } else {
      narrow[i] = static_cast<std::int32_t>(v);
    }
  };

  if (type == 0) {  // constant
    const std::int64_t v = readSigned64(r, sampleBits);
    for (std::uint32_t i = 0; i < blockSize; ++i) store(i, v);
  } else if (type == 1) {  // verbatim
    if (!wide && sampleBits <= 32) {
      for (std::uint32_t i = 0; i < blockSize; ++i) narrow[i] = readSigned(r, sampleBits);
    } else {
      for (std::uint32_t i = 0; i < blockSize; ++i) store(i, readSigned64(r, sampleBits));
    }
  } else if (type >= 8 && type <= 12) {  // fixed prediction
    const unsigned order = type - 8;
    if (order > blockSize) return Outcome::kDamaged;
    for (unsigned i = 0; i < order; ++i) store(i, readSigned64(r, sampleBits));
    if (!readResidual(r, blockSize, order, residual + order))
      return overran(r) ? Outcome::kTruncated : Outcome::kDamaged;
    if (wide) {
      for (std::uint32_t i = order; i < blockSize; ++i) samples64[i] = residual[i];
      restoreFixed(samples64, blockSize, order);
    } else {
      restoreFixed(narrow, blockSize, order);
    }
  } else if (type >= 32) {  // linear prediction
    const unsigned order = (type & 31) + 1;
    if (order > blockSize) return Outcome::kDamaged;
    for (unsigned i = 0; i < order; ++i) store(i, readSigned64(r, sampleBits));
    const unsigned precision = readBits(r, 4) + 1;
    if (precision == 16) return Outcome::kDamaged;
    const std::int32_t shift = readSigned(r, 5);
    if (shift < 0) return Outcome::kDamaged;
    std::int32_t coefficients[kMaxLpcOrder];
    for (unsigned j = 0; j < order; ++j) coefficients[j] = readSigned(r, precision);
    if (!readResidual(r, blockSize, order, residual + order))
      return overran(r) ? Outcome::kTruncated : Outcome::kDamaged;
    const auto s = static_cast<unsigned>(shift);
    if (wide) {
      restoreLpc64(coefficients, order, s, residual, samples64, blockSize);
    } else if (predictionBound(coefficients, order, sampleBits) <= 0x7FFFFFFFu) {
      kNarrowLpc.byOrder[order - 1](coefficients, s, narrow, blockSize);
    } else {
      kWideLpc.byOrder[order - 1](coefficients, s, narrow, blockSize);
    }
  } else {
    return Outcome::kDamaged;  // a reserved type
  }
  if (overran(r)) return Outcome::kTruncated;
  if (wasted > 0) {
    if (wide) {
      for (std::uint32_t i = 0; i < blockSize; ++i)
        samples64[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(samples64[i]) << wasted);
    } else {
      for (std::uint32_t i = 0; i < blockSize; ++i)
        narrow[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(narrow[i]) << wasted);
    }
  }
  return Outcome::kOk;
}

// ---------------------------------------------------------------------------
// The stream.

struct StreamInfo {
  std::uint32_t maxBlockSize;  // as declared; frames may still be larger
  std::uint32_t rate;
  unsigned channels;
  unsigned bits;
  std::uint64_t totalFrames;  // 0: not given
  std::uint8_t md5[kMd5Bytes];
  bool hasMd5;
};

enum class ChannelCoding { kIndependent, kLeftSide, kSideRight, kMidSide };

struct FrameHeader {
  std::uint32_t blockSize;
  ChannelCoding coding;
  bool variable;
  std::uint64_t number;  // frame number (fixed blocking) or first sample (variable)
  std::size_t bytes;     // header length including its CRC-8
};

std::size_t id3Length(const std::uint8_t* bytes, std::size_t length) {
  if (length < 10 || std::memcmp(bytes, "ID3", 3) != 0) return 0;
  const std::uint8_t* s = bytes + 6;
  if ((s[0] | s[1] | s[2] | s[3]) & 0x80) return 0;
  std::size_t size = static_cast<std::size_t>(s[0]) << 21 | static_cast<std::size_t>(s[1]) << 14 |
                     static_cast<std::size_t>(s[2]) << 7 | s[3];
  size += 10;
  if (bytes[5] & 0x10) size += 10;  // a footer
  return size <= length ? size : 0;
}

// Where "fLaC" is, or length when there is none.
std::size_t flacStart(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes) return length;
  const std::size_t at = id3Length(bytes, length);
  if (length - at >= 4 && std::memcmp(bytes + at, "fLaC", 4) == 0) return at;
  return length;
}

// The metadata blocks: STREAMINFO first, every other kind skipped. Returns
// the offset of the first frame, or 0 with `failure` set.
std::size_t readMetadata(const std::uint8_t* bytes, std::size_t length, std::size_t at, StreamInfo& info,
                         const char*& failure) {
  at += 4;
  bool first = true;
  for (;;) {
    if (length - at < 4) {
      failure = kFlacTruncatedMessage;
      return 0;
    }
    const std::uint8_t* h = bytes + at;
    const bool last = h[0] & 0x80;
    const unsigned type = h[0] & 0x7F;
    const std::size_t size = static_cast<std::size_t>(h[1]) << 16 | static_cast<std::size_t>(h[2]) << 8 | h[3];
    at += 4;
    if (first != (type == 0) || type == 127) {
      failure = kFlacDamagedMessage;
      return 0;
    }
    if (size > length - at) {
      failure = kFlacTruncatedMessage;
      return 0;
    }
    if (type == 0) {
      if (size < kStreamInfoBytes) {
        failure = kFlacDamagedMessage;
        return 0;
      }
      const std::uint8_t* b = bytes + at;
      info.maxBlockSize = static_cast<std::uint32_t>(b[2]) << 8 | b[3];
      const std::uint64_t packed = be64(b + 10);  // rate 20, channels 3, bits 5, frames 36
      info.rate = static_cast<std::uint32_t>(packed >> 44);
      info.channels = static_cast<unsigned>(packed >> 41 & 7) + 1;
      info.bits = static_cast<unsigned>(packed >> 36 & 31) + 1;
      info.totalFrames = packed & 0xFFFFFFFFFull;
      std::memcpy(info.md5, b + 18, kMd5Bytes);
      info.hasMd5 = false;
      for (std::uint8_t v : info.md5) info.hasMd5 = info.hasMd5 || v != 0;
    }
    first = false;
    at += size;
    if (last) return at;
  }
}

// The frame number or first sample, coded as UTF-8 codes the characters.
bool readCodedNumber(const std::uint8_t* p, std::size_t available, std::size_t& used, std::uint64_t& value) {
  if (available == 0) return false;
  const unsigned lead = p[0];
  std::size_t extra = 0;
  if (lead < 0x80) {
    value = lead;
  } else if (lead >= 0xC0 && lead < 0xFF) {
    extra = static_cast<std::size_t>(countLeadingZeros(~static_cast<std::uint64_t>(lead) << 56)) - 1;
    value = lead & (0x3Fu >> extra);
  } else {
    return false;
  }
  if (available < extra + 1) return false;
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    value = value << 6 | (p[i] & 0x3F);
  }
  used = extra + 1;
  return true;
}

constexpr std::uint32_t kRateCodes[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                          22050, 24000, 32000,  44100,  48000, 96000};
constexpr unsigned kBitsCodes[8] = {0, 8, 12, 0, 16, 20, 24, 32};

Outcome readFrameHeader(const std::uint8_t* p, std::size_t available, const StreamInfo& info, bool checkCrc,
                        FrameHeader& frame) {
  if (available < 6) return Outcome::kTruncated;
  if (p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return Outcome::kDamaged;
  frame.variable = p[1] & 1;
  const unsigned sizeCode = p[2] >> 4;
  const unsigned rateCode = p[2] & 15;
  const unsigned channelCode = p[3] >> 4;
  const unsigned bitsCode = p[3] >> 1 & 7;
  if (sizeCode == 0 || rateCode == 15 || channelCode > 10 || bitsCode == 3 || (p[3] & 1)) return Outcome::kDamaged;
  std::size_t at = 4, used = 0;
  if (!readCodedNumber(p + at, available - at, used, frame.number)) {
    return available - at < 7 ? Outcome::kTruncated : Outcome::kDamaged;
  }
  if (!frame.variable && used > 6) return Outcome::kDamaged;  // frame numbers have 31 bits
  at += used;
  const std::size_t sizeBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
  const std::size_t rateBytes = rateCode == 12 ? 1 : rateCode >= 13 ? 2 : 0;
  if (available - at < sizeBytes + rateBytes + 1) return Outcome::kTruncated;
  if (sizeCode == 1) {
    frame.blockSize = 192;
  } else if (sizeCode <= 5) {
    frame.blockSize = 576u << (sizeCode - 2);
  } else if (sizeCode == 6) {
    frame.blockSize = p[at] + 1u;
  } else if (sizeCode == 7) {
    frame.blockSize = (static_cast<std::uint32_t>(p[at]) << 8 | p[at + 1]) + 1u;
  } else {
    frame.blockSize = 256u << (sizeCode - 8);
  }
  at += sizeBytes;
  std::uint32_t rate = 0;
  if (rateCode < 12) {
    rate = kRateCodes[rateCode];
  } else if (rateCode == 12) {
    rate = p[at] * 1000u;
  } else {
    rate = static_cast<std::uint32_t>(p[at]) << 8 | p[at + 1];
    if (rateCode == 14) rate *= 10;
  }
  at += rateBytes;
  if (checkCrc && crc8(p, at) != p[at]) return Outcome::kChecksum;
  frame.bytes = at + 1;
  if (frame.blockSize > kMaxBlockSize) return Outcome::kDamaged;
  // The stream's rate, width and channels hold for every frame.
  if (rateCode != 0 && rate != info.rate) return Outcome::kDamaged;
  if (bitsCode != 0 && kBitsCodes[bitsCode] != info.bits) return Outcome::kDamaged;
  const unsigned channels = channelCode < 8 ? channelCode + 1 : 2;
  if (channels != info.channels) return Outcome::kDamaged;
  frame.coding = channelCode < 8 ? ChannelCoding::kIndependent : static_cast<ChannelCoding>(channelCode - 7);
  return Outcome::kOk;
}

// Scratch for one frame: sized for the largest block the stream declares
// (small enough for memory the allocator reuses, without fresh pages), and
// grown when a frame is larger.
struct FrameBuffers {
  std::int32_t* channel[2];
  std::int64_t* side;      // 32-bit stereo only
  std::int32_t* residual;  // 32-bit stereo only
  std::uint8_t* md5Bytes;  // one frame's samples as the signature covers them
  std::uint32_t capacity;  // samples per channel
};

void freeBuffers(FrameBuffers& b) {
  std::free(b.channel[0]);
  std::free(b.channel[1]);
  std::free(b.side);
  std::free(b.residual);
  std::free(b.md5Bytes);
  b = {};
}

template <class T>
bool grow(T*& buffer, std::size_t bytes) {
  void* grown = std::realloc(buffer, bytes);
  if (!grown) return false;
  buffer = static_cast<T*>(grown);
  return true;
}

// Room for blocks of n samples; false when memory runs out (the buffers
// stay valid for freeBuffers).
bool reserveBuffers(const StreamInfo& info, std::uint32_t n, FrameBuffers& b) {
  if (n <= b.capacity) return true;
  const std::size_t count = n;
  bool ok = grow(b.channel[0], count * sizeof(std::int32_t)) && grow(b.channel[1], count * sizeof(std::int32_t));
  if (ok && info.bits == 32 && info.channels == 2) {
    ok = grow(b.side, count * sizeof(std::int64_t)) && grow(b.residual, count * sizeof(std::int32_t));
  }
  if (ok) ok = grow(b.md5Bytes, count * 2 * 4 + 3);
  if (ok) b.capacity = n;
  return ok;
}

// Undoes the stereo coding into channel[0] (left) and channel[1] (right).
// False when a 32-bit stream's sample falls outside 32 bits; narrower
// streams are checked against their width in writeFloats.
bool undoStereo(const FrameBuffers& b, ChannelCoding coding, std::uint32_t n, bool wideSide) {
  std::int32_t* a = b.channel[0];
  std::int32_t* c = b.channel[1];
  if (wideSide && coding != ChannelCoding::kIndependent) {
    // 32-bit stereo: the side channel is in b.side, and the results must fit 32 bits.
    const std::int64_t* side = b.side;
    bool fits = true;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::int64_t left, right;
      if (coding == ChannelCoding::kLeftSide) {
        left = a[i];
        right = a[i] - side[i];
      } else if (coding == ChannelCoding::kSideRight) {
        right = c[i];
        left = side[i] + c[i];
      } else {
        const std::int64_t mid = static_cast<std::int64_t>(static_cast<std::uint64_t>(a[i]) << 1) | (side[i] & 1);
        left = (mid + side[i]) >> 1;
        right = (mid - side[i]) >> 1;
      }
      fits = fits && left == static_cast<std::int32_t>(left) && right == static_cast<std::int32_t>(right);
      a[i] = static_cast<std::int32_t>(left);
      c[i] = static_cast<std::int32_t>(right);
    }
    return fits;
  }
  switch (coding) {
    case ChannelCoding::kIndependent:
      break;
    case ChannelCoding::kLeftSide:
      for (std::uint32_t i = 0; i < n; ++i)
        c[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(a[i]) - static_cast<std::uint32_t>(c[i]));
      break;
    case ChannelCoding::kSideRight:
      for (std::uint32_t i = 0; i < n; ++i)
        a[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(a[i]) + static_cast<std::uint32_t>(c[i]));
      break;
    case ChannelCoding::kMidSide:
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::int64_t side = c[i];
        const std::int64_t mid = static_cast<std::int64_t>(a[i]) * 2 + (side & 1);
        a[i] = static_cast<std::int32_t>((mid + side) >> 1);
        c[i] = static_cast<std::int32_t>((mid - side) >> 1);
      }
      break;
  }
  return true;  // the range of these is checked as they become floats
}

// The samples as the MD5 signature covers them: interleaved, little-endian,
// in whole bytes of the stream's width. Each sample is stored as four bytes
// and the next one overwrites what is beyond its width (the buffer has
// three bytes to spare).
template <unsigned Width, unsigned Channels>
std::size_t packSignatureBytes(const FrameBuffers& b, std::uint32_t n, std::uint8_t* out) {
  const std::int32_t* left = b.channel[0];
  const std::int32_t* right = b.channel[1];
  std::uint32_t i = 0;
#if defined(__SSE2__)
  if constexpr (Width == 2) {
    // Eight samples at a time, narrowed with saturation: exact for samples
    // in range, and a frame with any other is refused anyway.
    for (; i + 8 <= n; i += 8) {
      const auto* l = reinterpret_cast<const __m128i*>(left + i);
      const __m128i l16 = _mm_packs_epi32(_mm_loadu_si128(l), _mm_loadu_si128(l + 1));
      if constexpr (Channels == 2) {
        const auto* r = reinterpret_cast<const __m128i*>(right + i);
        const __m128i r16 = _mm_packs_epi32(_mm_loadu_si128(r), _mm_loadu_si128(r + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(l16, r16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(l16, r16));
        out += 32;
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), l16);
        out += 16;
      }
    }
  }
#endif
  for (; i < n; ++i) {
    std::memcpy(out, &left[i], 4);  // little-endian hosts only (x86)
    out += Width;
    if constexpr (Channels == 2) {
      std::memcpy(out, &right[i], 4);
      out += Width;
    }
  }
  return static_cast<std::size_t>(n) * Channels * Width;
}

void addToSignature(Md5& md5, const FrameBuffers& b, std::uint32_t n, unsigned channels, unsigned bits) {
  using Pack = std::size_t (*)(const FrameBuffers&, std::uint32_t, std::uint8_t*);
  static constexpr Pack kPack[4][2] = {{packSignatureBytes<1, 1>, packSignatureBytes<1, 2>},
                                       {packSignatureBytes<2, 1>, packSignatureBytes<2, 2>},
                                       {packSignatureBytes<3, 1>, packSignatureBytes<3, 2>},
                                       {packSignatureBytes<4, 1>, packSignatureBytes<4, 2>}};
  const std::size_t bytes = kPack[(bits + 7) / 8 - 1][channels - 1](b, n, b.md5Bytes);
  md5Add(md5, b.md5Bytes, bytes);
}

// Floats as the WAV reader makes them: the integer, then a power-of-two
// scale; four at a time with SSE2 (the same two roundings: none below 2^24,
// one in the conversion above). False when a sample lies outside the
// stream's width: in range, adding half the range lands in [0, 2^bits), so
// no bit above the low `bits` is set (for 32 bits nothing is above).
bool writeFloats(const FrameBuffers& b, std::uint32_t n, unsigned channels, unsigned bits, float* dst) {
  const float scale = std::ldexp(1.0f, 1 - static_cast<int>(bits));
  const std::uint32_t half = 1u << (bits - 1);
  const std::uint32_t above = ~((half << 1) - 1);
  const std::int32_t* left = b.channel[0];
  const std::int32_t* right = channels == 2 ? b.channel[1] : b.channel[0];
  std::uint32_t outside = 0;
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 factor = _mm_set1_ps(scale);
  const __m128i halfs = _mm_set1_epi32(static_cast<int>(half));
  const __m128i aboves = _mm_set1_epi32(static_cast<int>(above));
  __m128i outsides = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i li = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
    const __m128i ri = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
    outsides = _mm_or_si128(outsides, _mm_and_si128(_mm_add_epi32(li, halfs), aboves));
    outsides = _mm_or_si128(outsides, _mm_and_si128(_mm_add_epi32(ri, halfs), aboves));
    const __m128 l = _mm_mul_ps(_mm_cvtepi32_ps(li), factor);
    const __m128 r = _mm_mul_ps(_mm_cvtepi32_ps(ri), factor);
    _mm_storeu_ps(dst + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(dst + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
  outsides = _mm_or_si128(outsides, _mm_srli_si128(outsides, 8));
  outsides = _mm_or_si128(outsides, _mm_srli_si128(outsides, 4));
  outside = static_cast<std::uint32_t>(_mm_cvtsi128_si32(outsides));
#endif
  for (; i < n; ++i) {
    outside |= ((static_cast<std::uint32_t>(left[i]) + half) | (static_cast<std::uint32_t>(right[i]) + half)) & above;
    dst[2 * i] = static_cast<float>(left[i]) * scale;
    dst[2 * i + 1] = static_cast<float>(right[i]) * scale;
  }
  return outside == 0;
}

// Frames grow into this when the stream does not say how many it has.
struct GrowingFrames {
  float* data;
  std::uint64_t capacity;  // frames
};

bool frameCountAllowed(std::uint64_t frames, double rate) {
  const auto longest = static_cast<std::uint64_t>(kMaxSeconds * rate);
  return frames >= kMinSampleFrames && frames <= longest && frames <= kMaxSampleFrames;
}

struct Decoding {
  const std::uint8_t* bytes;
  std::size_t length;
  StreamInfo info;
  bool check;
  bool known;  // the stream declares its length
  FrameBuffers buffers;
  Md5 md5;
  // Set when another thread signs the audio from the frames written; the
  // frame loop then publishes framesDone after each frame instead.
  std::atomic<std::uint64_t>* published;
  std::uint64_t framesDone;  // decoded sample frames
  std::uint64_t blocksDone;  // decoded FLAC frames
  bool variable;
  // The frame loop.
  std::size_t at;
  std::uint64_t limit;
  float* dst;
  GrowingFrames* growing;
  const char* failure;
  Outcome outcome;
};

// Decodes the frame at `at` into dst (room for its block checked by the
// caller through `limit`); advances `at`.
Outcome decodeFrame(Decoding& d, std::size_t& at, std::uint64_t limit, float*& dst, GrowingFrames* growing,
                    const char*& failure) {
  FrameHeader frame{};
  const Outcome header = readFrameHeader(d.bytes + at, d.length - at, d.info, d.check, frame);
  if (header != Outcome::kOk) return header;
  if (d.blocksDone == 0) d.variable = frame.variable;
  const std::uint64_t expected = frame.variable ? d.framesDone : d.blocksDone;
  if (frame.variable != d.variable || frame.number != expected) return Outcome::kDamaged;
  const std::uint32_t n = frame.blockSize;
  if (d.framesDone + n > limit) {
    if (!growing) return Outcome::kDamaged;  // more audio than the stream declares
    failure = kSampleLengthMessage;
    return Outcome::kDamaged;
  }
  if (!reserveBuffers(d.info, n, d.buffers)) {
    failure = kSampleMemoryMessage;
    return Outcome::kDamaged;
  }
  BitReader r{d.bytes, d.length, at + frame.bytes, 0, 0};
  const unsigned channels = d.info.channels;
  const bool wideSide = d.info.bits == 32 && channels == 2;
  for (unsigned ch = 0; ch < channels; ++ch) {
    const bool isSide = (frame.coding == ChannelCoding::kLeftSide && ch == 1) ||
                        (frame.coding == ChannelCoding::kSideRight && ch == 0) ||
                        (frame.coding == ChannelCoding::kMidSide && ch == 1);
    const unsigned bits = d.info.bits + (isSide ? 1 : 0);
    SubframeOut out{d.buffers.channel[ch], nullptr, nullptr};
    if (isSide && wideSide) out = SubframeOut{nullptr, d.buffers.side, d.buffers.residual};
    const Outcome sub = readSubframe(r, n, bits, out);
    if (sub != Outcome::kOk) return sub;
  }
  // Zero bits up to the byte boundary, then the CRC-16 of the whole frame.
  const unsigned padding = r.count & 7;
  if (readBits(r, padding) != 0) return Outcome::kDamaged;
  const std::size_t end = static_cast<std::size_t>(bitPosition(r) / 8);
  if (end + 2 > d.length) return Outcome::kTruncated;
  const std::uint16_t stored = static_cast<std::uint16_t>(d.bytes[end] << 8 | d.bytes[end + 1]);
  if (d.check && crc16(d.bytes + at, end - at) != stored) return Outcome::kChecksum;
  if (!undoStereo(d.buffers, frame.coding, n, wideSide)) return Outcome::kDamaged;
  if (d.info.hasMd5 && d.check && !d.published) addToSignature(d.md5, d.buffers, n, channels, d.info.bits);
  if (growing) {
    if (d.framesDone + n > growing->capacity) {
      std::uint64_t capacity = growing->capacity ? growing->capacity * 2 : 65536;
      if (capacity > kMaxSampleFrames) capacity = kMaxSampleFrames;
      auto* grown =
          static_cast<float*>(std::realloc(growing->data, static_cast<std::size_t>(capacity) * 2 * sizeof(float)));
      if (!grown) {
        failure = kSampleMemoryMessage;
        return Outcome::kDamaged;
      }
      growing->data = grown;
      growing->capacity = capacity;
    }
    dst = growing->data + 2 * d.framesDone;
  }
  if (!writeFloats(d.buffers, n, channels, d.info.bits, dst)) return Outcome::kDamaged;
  dst += 2 * static_cast<std::size_t>(n);
  d.framesDone += n;
  ++d.blocksDone;
  if (d.published) d.published->store(d.framesDone, std::memory_order_release);  // the frames written so far
  at = end + 2;
  return Outcome::kOk;
}

// An ID3v1 tag may follow the last frame of a stream of unknown length.
bool onlyTrailingTag(const std::uint8_t* bytes, std::size_t length, std::size_t at) {
  return length - at == 128 && std::memcmp(bytes + at, "TAG", 3) == 0;
}

// Every frame of the stream, or up to the first that fails.
void decodeFrames(Decoding& d) {
  d.outcome = Outcome::kOk;
  while (d.outcome == Outcome::kOk) {
    if (d.known ? d.framesDone == d.info.totalFrames : (d.at == d.length || onlyTrailingTag(d.bytes, d.length, d.at)))
      break;
    d.outcome = decodeFrame(d, d.at, d.limit, d.dst, d.growing, d.failure);
  }
}

// ---------------------------------------------------------------------------
// Signing on a second thread. MD5 is a chain that takes about as long as all
// the decoding, so for longer streams of up to 24 bits one thread decodes
// while another signs what it has written: the integers come back exactly
// from the floats (value * 2^(bits - 1), exact below 2^24). The frame count
// published with release after each frame tells the signing thread, which
// reads with acquire, how far the frames are complete. Whichever thread
// takes the decoding, the other signs; if no second thread starts, the
// decoding thread signs after it.

// Below this many bytes to sign, starting a thread costs more than it saves.
constexpr std::uint64_t kSignBesideBytes = 131072;
constexpr std::uint32_t kSignChunkFrames = 4096;

struct SignatureJob {
  Decoding* decoding;
  const float* frames;
  std::atomic<std::uint64_t> published;
  std::atomic<int> decodingEnded;  // 0 running, 1 ended (outcome set)
  std::atomic<int> roles;
  std::atomic<bool> signingTaken;
  Md5 md5;
  bool signedAll;
};

template <unsigned Width, unsigned Channels>
void signFloats(Md5& md5, const float* frames, std::uint32_t n, float scale, std::uint8_t* scratch) {
  std::uint8_t* out = scratch;
  for (std::uint32_t i = 0; i < n; ++i) {
    for (unsigned c = 0; c < Channels; ++c) {
      const auto v = static_cast<std::int32_t>(frames[2 * i + c] * scale);
      std::memcpy(out, &v, 4);  // little-endian hosts only (x86)
      out += Width;
    }
  }
  md5Add(md5, scratch, static_cast<std::size_t>(n) * Channels * Width);
}

void signBeside(SignatureJob& job) {
  const StreamInfo& info = job.decoding->info;
  using Sign = void (*)(Md5&, const float*, std::uint32_t, float, std::uint8_t*);
  static constexpr Sign kSign[3][2] = {
      {signFloats<1, 1>, signFloats<1, 2>}, {signFloats<2, 1>, signFloats<2, 2>}, {signFloats<3, 1>, signFloats<3, 2>}};
  const Sign sign = kSign[(info.bits + 7) / 8 - 1][info.channels - 1];
  const float scale = std::ldexp(1.0f, static_cast<int>(info.bits) - 1);
  std::uint8_t scratch[kSignChunkFrames * 2 * 3 + 3];
  std::uint64_t done = 0;
  for (;;) {
    const std::uint64_t ready = job.published.load(std::memory_order_acquire);
    if (ready > done) {
      const std::uint64_t n = ready - done < kSignChunkFrames ? ready - done : kSignChunkFrames;
      sign(job.md5, job.frames + 2 * done, static_cast<std::uint32_t>(n), scale, scratch);
      done += n;
      continue;
    }
    if (job.decodingEnded.load(std::memory_order_acquire)) {
      if (job.published.load(std::memory_order_acquire) == done) break;
      continue;
    }
    std::this_thread::yield();
  }
  job.signedAll = job.decoding->outcome == Outcome::kOk && done == info.totalFrames;
}

void signatureWork(void* context) {
  auto& job = *static_cast<SignatureJob*>(context);
  if (job.roles.fetch_add(1) == 0) {
    decodeFrames(*job.decoding);
    job.decodingEnded.store(1, std::memory_order_release);
    if (job.signingTaken.exchange(true)) return;
  } else if (job.signingTaken.exchange(true)) {
    return;
  }
  signBeside(job);
}

const char* outcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kTruncated:
      return kFlacTruncatedMessage;
    case Outcome::kChecksum:
      return kFlacChecksumMessage;
    default:
      return kFlacDamagedMessage;
  }
}

}  // namespace

bool isFlacFile(const std::uint8_t* bytes, std::size_t length) { return flacStart(bytes, length) < length; }

Sample* decodeFlacFile(const std::uint8_t* bytes, std::size_t length, char* message, FlacChecks checks) {
  setMessage(message, kUnsupportedFileMessage);
  const std::size_t start = flacStart(bytes, length);
  if (start >= length) return nullptr;
  Decoding d{};
  d.bytes = bytes;
  d.length = length;
  d.check = checks == FlacChecks::kAll;
  const char* failure = nullptr;
  std::size_t at = readMetadata(bytes, length, start, d.info, failure);
  if (at == 0) {
    setMessage(message, failure);
    return nullptr;
  }
  const StreamInfo& info = d.info;
  if (info.channels > 2 || info.bits < 4 || info.rate < kMinSampleRate || info.rate > kMaxSampleRate) return nullptr;
  const double rate = info.rate;
  const bool known = info.totalFrames != 0;
  if (known && !frameCountAllowed(info.totalFrames, rate)) {
    setMessage(message, kSampleLengthMessage);
    return nullptr;
  }
  const std::uint32_t declaredBlock = info.maxBlockSize >= 16 ? info.maxBlockSize : kMaxBlockSize;
  if (!reserveBuffers(info, declaredBlock, d.buffers)) {
    freeBuffers(d.buffers);
    setMessage(message, kSampleMemoryMessage);
    return nullptr;
  }
  md5Begin(d.md5);

  Sample* sample = nullptr;
  GrowingFrames growing{nullptr, 0};
  float* dst = nullptr;
  std::uint64_t limit = kMaxSampleFrames;
  if (known) {
    sample = createSampleForOverwrite(static_cast<std::uint32_t>(info.totalFrames), rate);  // every frame is written
    if (!sample) {
      freeBuffers(d.buffers);
      setMessage(message, kSampleMemoryMessage);
      return nullptr;
    }
    dst = sample->frames;
    limit = info.totalFrames;
  } else {
    const auto longest = static_cast<std::uint64_t>(kMaxSeconds * rate);
    if (longest < limit) limit = longest;
  }

  d.known = known;
  d.at = at;
  d.limit = limit;
  d.dst = dst;
  d.growing = known ? nullptr : &growing;
  d.failure = nullptr;
  const std::uint64_t signatureBytes = info.totalFrames * info.channels * ((info.bits + 7) / 8);
  const bool signBesideIt =
      d.check && info.hasMd5 && known && info.bits <= 24 && signatureBytes >= kSignBesideBytes && processorCount() > 1;
  Md5* signature = &d.md5;
  SignatureJob job{};
  if (signBesideIt) {
    job.decoding = &d;
    job.frames = sample->frames;
    md5Begin(job.md5);
    d.published = &job.published;
    runOnWorkers(1, signatureWork, &job);
    signature = &job.md5;
  } else {
    decodeFrames(d);
  }
  freeBuffers(d.buffers);
  failure = d.failure;
  const Outcome outcome = d.outcome;
  const char* text = outcome != Outcome::kOk ? (failure ? failure : outcomeText(outcome)) : nullptr;
  if (!text && info.hasMd5 && d.check) {
    std::uint8_t digest[kMd5Bytes];
    md5End(*signature, digest);
    if ((signBesideIt && !job.signedAll) || std::memcmp(digest, info.md5, kMd5Bytes) != 0) text = kFlacSignatureMessage;
  }
  if (!text && !known) {
    if (!frameCountAllowed(d.framesDone, rate)) {
      text = kSampleLengthMessage;
    } else {
      sample = createSampleForOverwrite(static_cast<std::uint32_t>(d.framesDone), rate);
      if (sample) {
        std::memcpy(sample->frames, growing.data, static_cast<std::size_t>(d.framesDone) * 2 * sizeof(float));
      } else {
        text = kSampleMemoryMessage;
      }
    }
  }
  std::free(growing.data);
  if (text) {
    freeSample(sample);
    setMessage(message, text);
    return nullptr;
  }
  return sample;
}

}  // namespace quor
