// A small FLAC writer for tests, tools and fuzz seeds: whole streams from
// integer samples, with the subframe kind, stereo coding, block sizes,
// blocking strategy, residual coding and metadata blocks chosen by the
// caller, and correct CRC-8 and CRC-16 on every frame, so that a test can
// make any stream layout and then damage it on purpose. It aims at coverage,
// not at small files. Header-only; pure functions: callable from any thread.
#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace quor::flacfile {

using Bytes = std::vector<std::uint8_t>;

enum class Subframe { kConstant, kVerbatim, kFixed, kLpc };
enum class Stereo { kIndependent, kLeftSide, kSideRight, kMidSide };

struct MetadataBlock {
  unsigned type;  // 1 padding, 2 application, 3 seek table, 4 comments, ...
  Bytes body;
};

struct Options {
  unsigned rate = 44100;
  bool rateInHeader = true;  // the frame headers repeat the rate (or say "see STREAMINFO")
  unsigned bits = 16;        // 4 to 32
  // Block sizes, used in turn (the last frame takes what is left).
  std::vector<std::uint32_t> blockSizes = {4096};
  bool variable = false;  // variable blocking: frames carry sample numbers
  // The kind of every subframe; kConstant falls back to kVerbatim for a
  // block whose samples differ.
  Subframe subframe = Subframe::kFixed;
  unsigned order = 2;  // fixed order 0-4; for kLpc the number of coefficients
  // kLpc: the coefficients (most recent sample first), their precision in
  // bits and the shift. Empty: the second-order fixed predictor as LPC.
  std::vector<std::int32_t> lpc;
  unsigned precision = 15;
  unsigned shift = 0;
  Stereo stereo = Stereo::kIndependent;
  unsigned partitionOrder = 0;          // lowered where the block does not divide
  bool rice5 = false;                   // 5-bit Rice parameters
  bool escape = false;                  // every partition escaped (plain signed numbers)
  bool wastedBits = true;               // shift out zero low bits common to a block
  bool declareTotal = true;             // STREAMINFO's sample count (0 when false)
  std::array<std::uint8_t, 16> md5{};   // STREAMINFO's signature; zeros: none
  std::vector<MetadataBlock> metadata;  // after STREAMINFO, in order
};

namespace detail {

struct BitWriter {
  Bytes bytes;
  std::uint64_t pending = 0;
  unsigned count = 0;

  void put(std::uint64_t value, unsigned n) {  // n <= 40
    if (n == 0) return;
    pending = pending << n | (value & ((std::uint64_t{1} << n) - 1));
    count += n;
    while (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(pending >> count));
    }
    pending &= (std::uint64_t{1} << count) - 1;
  }
  void putUnary(std::uint64_t zeros) {
    for (; zeros >= 32; zeros -= 32) put(0, 32);
    put(1, static_cast<unsigned>(zeros) + 1);
  }
  void align() {
    if (count) put(0, 8 - count);
  }
};

inline std::uint8_t crc8(const Bytes& b, std::size_t from, std::size_t to) {
  unsigned c = 0;
  for (std::size_t i = from; i < to; ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c & 0x80 ? (c << 1) ^ 0x07 : c << 1) & 0xFF;
  }
  return static_cast<std::uint8_t>(c);
}

inline std::uint16_t crc16(const Bytes& b, std::size_t from, std::size_t to) {
  unsigned c = 0;
  for (std::size_t i = from; i < to; ++i) {
    c ^= static_cast<unsigned>(b[i]) << 8;
    for (int k = 0; k < 8; ++k) c = (c & 0x8000 ? (c << 1) ^ 0x8005 : c << 1) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(c);
}

inline void putCodedNumber(BitWriter& w, std::uint64_t v) {
  if (v < 0x80) {
    w.put(v, 8);
    return;
  }
  unsigned extra = 1;
  while (extra < 6 && v >= (std::uint64_t{1} << (6 * extra + 6 - extra))) ++extra;
  const std::uint64_t marker = (0xFF00u >> (extra + 1)) & 0xFF;
  w.put(marker | (v >> (6 * extra)), 8);
  for (unsigned i = extra; i-- > 0;) w.put(0x80 | ((v >> (6 * i)) & 0x3F), 8);
}

inline std::uint64_t fold(std::int64_t v) {
  return v >= 0 ? static_cast<std::uint64_t>(v) << 1 : (static_cast<std::uint64_t>(-(v + 1)) << 1) | 1;
}

inline unsigned signedBitsFor(std::int64_t v) {
  unsigned n = 1;
  while (v < -(std::int64_t{1} << (n - 1)) || v >= (std::int64_t{1} << (n - 1))) ++n;
  return n;
}

inline void putResidual(BitWriter& w, const Options& o, const std::vector<std::int64_t>& e, std::uint32_t blockSize,
                        unsigned predictorOrder) {
  unsigned po = o.partitionOrder;
  while (po > 0 && ((blockSize >> po) << po != blockSize || (blockSize >> po) < predictorOrder)) --po;
  const unsigned paramBits = o.rice5 ? 5 : 4;
  const unsigned maxParam = o.rice5 ? 30 : 14;
  w.put(o.rice5 ? 1 : 0, 2);
  w.put(po, 4);
  std::size_t at = 0;
  for (std::uint32_t p = 0; p < (1u << po); ++p) {
    const std::size_t n = (blockSize >> po) - (p == 0 ? predictorOrder : 0);
    if (o.escape) {
      unsigned bits = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned b = signedBitsFor(e[at + i]);
        if (e[at + i] != 0 && b > bits) bits = b;
      }
      w.put((1u << paramBits) - 1, paramBits);
      w.put(bits, 5);
      for (std::size_t i = 0; i < n; ++i) w.put(static_cast<std::uint64_t>(e[at + i]), bits);
    } else {
      unsigned best = 0;
      std::uint64_t bestCost = ~std::uint64_t{0};
      for (unsigned k = 0; k <= maxParam; ++k) {
        std::uint64_t cost = 0;
        for (std::size_t i = 0; i < n; ++i) cost += (fold(e[at + i]) >> k) + 1 + k;
        if (cost < bestCost) {
          bestCost = cost;
          best = k;
        }
      }
      w.put(best, paramBits);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t v = fold(e[at + i]);
        w.putUnary(v >> best);
        w.put(v, best);
      }
    }
    at += n;
  }
}

inline void putSubframe(BitWriter& w, const Options& o, std::vector<std::int64_t> s, unsigned bits) {
  const auto n = static_cast<std::uint32_t>(s.size());
  unsigned wasted = 0;
  if (o.wastedBits) {
    std::uint64_t any = 0;
    for (std::int64_t v : s) any |= static_cast<std::uint64_t>(v);
    if (any != 0) {
      while (!(any >> wasted & 1) && wasted + 1 < bits) ++wasted;
    }
    for (std::int64_t& v : s) v >>= wasted;
  }
  const unsigned sb = bits - wasted;
  bool constant = true;
  for (std::int64_t v : s) constant = constant && v == s[0];
  Subframe kind = o.subframe;
  if (kind == Subframe::kConstant && !constant) kind = Subframe::kVerbatim;
  unsigned order = kind == Subframe::kFixed ? (o.order > 4 ? 4 : o.order) : o.order;
  std::vector<std::int32_t> lpc = o.lpc;
  unsigned precision = o.precision, shift = o.shift;
  if (kind == Subframe::kLpc && lpc.empty()) {
    lpc = {2, -1};
    precision = 3;
    shift = 0;
  }
  if (kind == Subframe::kLpc) order = static_cast<unsigned>(lpc.size());
  if ((kind == Subframe::kFixed || kind == Subframe::kLpc) && order > n) kind = Subframe::kVerbatim;

  const BitWriter before = w;
  const unsigned typeCode = kind == Subframe::kConstant   ? 0
                            : kind == Subframe::kVerbatim ? 1
                            : kind == Subframe::kFixed    ? 8 + order
                                                          : 32 + order - 1;
  w.put(typeCode << 1 | (wasted ? 1 : 0), 8);
  if (wasted) w.putUnary(wasted - 1);
  if (kind == Subframe::kConstant) {
    w.put(static_cast<std::uint64_t>(s[0]), sb);
    return;
  }
  if (kind == Subframe::kVerbatim) {
    for (std::int64_t v : s) w.put(static_cast<std::uint64_t>(v), sb);
    return;
  }
  for (unsigned i = 0; i < order; ++i) w.put(static_cast<std::uint64_t>(s[i]), sb);
  std::vector<std::int64_t> e;
  for (std::uint32_t i = order; i < n; ++i) {
    std::int64_t prediction = 0;
    if (kind == Subframe::kFixed) {
      static constexpr std::int64_t kFixed[5][4] = {
          {0, 0, 0, 0}, {1, 0, 0, 0}, {2, -1, 0, 0}, {3, -3, 1, 0}, {4, -6, 4, -1}};
      for (unsigned j = 0; j < order; ++j) prediction += kFixed[order][j] * s[i - 1 - j];
    } else {
      for (unsigned j = 0; j < order; ++j) prediction += static_cast<std::int64_t>(lpc[j]) * s[i - 1 - j];
      prediction >>= shift;
    }
    e.push_back(s[i] - prediction);
  }
  // A residual outside 32 bits cannot be coded: such a block goes verbatim,
  // as an encoder would send it.
  bool fits = true;
  for (std::int64_t v : e) fits = fits && v >= INT32_MIN && v <= INT32_MAX;
  if (!fits) {
    w = before;
    w.put(1u << 1 | (wasted ? 1 : 0), 8);
    if (wasted) w.putUnary(wasted - 1);
    for (std::int64_t v : s) w.put(static_cast<std::uint64_t>(v), sb);
    return;
  }
  if (kind == Subframe::kLpc) {
    w.put(precision - 1, 4);
    w.put(shift, 5);
    for (std::int32_t c : lpc) w.put(static_cast<std::uint64_t>(static_cast<std::int64_t>(c)), precision);
  }
  putResidual(w, o, e, n, order);
}

inline unsigned blockSizeCode(std::uint32_t n) {
  if (n == 192) return 1;
  for (unsigned c = 2; c <= 5; ++c)
    if (n == 576u << (c - 2)) return c;
  for (unsigned c = 8; c <= 15; ++c)
    if (n == 256u << (c - 8)) return c;
  return n <= 256 ? 6 : 7;
}

inline unsigned rateCode(unsigned rate) {
  static constexpr unsigned kRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                          22050, 24000, 32000,  44100,  48000, 96000};
  for (unsigned c = 1; c < 12; ++c)
    if (kRates[c] == rate) return c;
  if (rate % 1000 == 0 && rate / 1000 < 256) return 12;
  if (rate < 65536) return 13;
  if (rate % 10 == 0 && rate / 10 < 65536) return 14;
  return 0;
}

inline unsigned bitsCode(unsigned bits) {
  switch (bits) {
    case 8:
      return 1;
    case 12:
      return 2;
    case 16:
      return 4;
    case 20:
      return 5;
    case 24:
      return 6;
    case 32:
      return 7;
    default:
      return 0;
  }
}

inline void putBE(Bytes& out, std::uint64_t v, int bytes) {
  for (int b = bytes - 1; b >= 0; --b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
}

}  // namespace detail

// A whole FLAC stream of the given channels (one vector each, all the same
// length, values within `bits`).
inline Bytes writeFlac(const Options& o, const std::vector<std::vector<std::int64_t>>& channels) {
  using namespace detail;
  const auto total = static_cast<std::uint32_t>(channels.empty() ? 0 : channels[0].size());
  const auto channelCount = static_cast<unsigned>(channels.size());
  Bytes frames;
  std::uint32_t minBlock = 65535, maxBlock = 16, frameIndex = 0;
  for (std::uint32_t start = 0; start < total; ++frameIndex) {
    std::uint32_t n = o.blockSizes[frameIndex % o.blockSizes.size()];
    if (n > total - start) n = total - start;
    BitWriter w;
    w.put(0xFFF8 | (o.variable ? 1 : 0), 16);
    const unsigned sizeCode = blockSizeCode(n);
    const unsigned rc = o.rateInHeader ? rateCode(o.rate) : 0;
    w.put(sizeCode, 4);
    w.put(rc, 4);
    const bool stereoCoded = channelCount == 2 && o.stereo != Stereo::kIndependent;
    const unsigned channelCode = stereoCoded ? 7 + static_cast<unsigned>(o.stereo) : channelCount - 1;
    w.put(channelCode, 4);
    w.put(bitsCode(o.bits), 3);
    w.put(0, 1);
    putCodedNumber(w, o.variable ? start : frameIndex);
    if (sizeCode == 6) w.put(n - 1, 8);
    if (sizeCode == 7) w.put(n - 1, 16);
    if (rc == 12) w.put(o.rate / 1000, 8);
    if (rc == 13) w.put(o.rate, 16);
    if (rc == 14) w.put(o.rate / 10, 16);
    w.put(crc8(w.bytes, 0, w.bytes.size()), 8);

    std::vector<std::vector<std::int64_t>> block(channelCount);
    for (unsigned c = 0; c < channelCount; ++c)
      block[c].assign(channels[c].begin() + start, channels[c].begin() + start + n);
    std::vector<unsigned> bits(channelCount, o.bits);
    if (stereoCoded) {
      std::vector<std::int64_t> side(n), mid(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        side[i] = block[0][i] - block[1][i];
        mid[i] = (block[0][i] + block[1][i]) >> 1;
      }
      if (o.stereo == Stereo::kLeftSide) {
        block[1] = side;
        bits[1] = o.bits + 1;
      } else if (o.stereo == Stereo::kSideRight) {
        block[0] = side;
        bits[0] = o.bits + 1;
      } else {
        block[0] = mid;
        block[1] = side;
        bits[1] = o.bits + 1;
      }
    }
    for (unsigned c = 0; c < channelCount; ++c) putSubframe(w, o, block[c], bits[c]);
    w.align();
    const std::uint16_t crc = crc16(w.bytes, 0, w.bytes.size());
    w.put(crc, 16);
    frames.insert(frames.end(), w.bytes.begin(), w.bytes.end());
    if (start + n < total || frameIndex == 0) {
      if (n < minBlock) minBlock = n;
    }
    if (n > maxBlock) maxBlock = n;
    start += n;
  }
  if (minBlock > maxBlock) minBlock = maxBlock;

  Bytes out = {'f', 'L', 'a', 'C'};
  out.push_back(o.metadata.empty() ? 0x80 : 0x00);
  putBE(out, 34, 3);
  putBE(out, minBlock, 2);
  putBE(out, maxBlock, 2);
  putBE(out, 0, 3);  // frame sizes unknown
  putBE(out, 0, 3);
  const std::uint64_t packed = static_cast<std::uint64_t>(o.rate) << 44 |
                               static_cast<std::uint64_t>(channelCount - 1) << 41 |
                               static_cast<std::uint64_t>(o.bits - 1) << 36 | (o.declareTotal ? total : 0);
  putBE(out, packed, 8);
  out.insert(out.end(), o.md5.begin(), o.md5.end());
  for (std::size_t i = 0; i < o.metadata.size(); ++i) {
    const MetadataBlock& m = o.metadata[i];
    out.push_back(static_cast<std::uint8_t>((i + 1 == o.metadata.size() ? 0x80 : 0) | m.type));
    putBE(out, m.body.size(), 3);
    out.insert(out.end(), m.body.begin(), m.body.end());
  }
  out.insert(out.end(), frames.begin(), frames.end());
  return out;
}

// The bytes a FLAC stream's MD5 signature covers: interleaved samples,
// little-endian, in whole bytes of the stream's width.
inline Bytes signatureBytes(const std::vector<std::vector<std::int64_t>>& channels, unsigned bits) {
  Bytes out;
  const unsigned width = (bits + 7) / 8;
  const std::size_t n = channels.empty() ? 0 : channels[0].size();
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& c : channels) {
      for (unsigned b = 0; b < width; ++b)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(c[i]) >> (8 * b)));
    }
  }
  return out;
}

}  // namespace quor::flacfile
