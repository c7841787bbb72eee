// A small PNG writer for pictures made without cairo (the GDI snapshots
// under wine): 8-bit RGB, one IDAT chunk, compressed with fixed-Huffman
// deflate whose matches repeat the previous pixel or the row above, which
// is what flat user-interface pictures are made of. Header-only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quor::png {

using Bytes = std::vector<std::uint8_t>;

// Turns a buffer of RGB pixels into a complete PNG, in memory or on disk. encodeRgb puts a filter
// byte before each row, has zlibCompress pack the rows, and frames header, data and end marker
// with appendChunk, which adds the length and the CRC. zlibCompress chooses between literals and
// matches; writeLiteral and writeMatch turn the choice into codes that BitWriter packs into bytes.
// BitWriter must be finished before whole bytes are appended behind it.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::vector<std::uint32_t> t(256);
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The inversion here undoes the one on return, so passing an earlier result as crc continues
  // that checksum over the next piece of data.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Packs bits into the caller's vector, which must outlive the writer. Up to seven bits wait in
// acc_ until finish() is called; the destructor does not write them.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  // `count` bits of value, least significant first (deflate's bit order).
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      acc_ |= ((value >> i) & 1u) << fill_;
      if (++fill_ == 8) flushByte();
    }
  }
  // A Huffman code, most significant bit first.
  void code(std::uint32_t value, int length) {
    // Sends one bit at a time because bits() would reverse the code: code(6, 3) sends 1, 1, 0.
    for (int i = length - 1; i >= 0; --i) bits((value >> i) & 1u, 1);
  }
  void finish() {
    // The unused high bits of the last byte stay zero; on a byte boundary nothing is added.
    if (fill_ > 0) flushByte();
  }

 private:
  void flushByte() {
    out_.push_back(static_cast<std::uint8_t>(acc_));
    acc_ = 0;
    fill_ = 0;
  }
  Bytes& out_;
  std::uint32_t acc_ = 0;
  int fill_ = 0;
};

// Deflate's fixed code for literals and lengths, 0 to 287. Symbol 65 becomes 0x71 in 8 bits, and
// 256, the end of the block, is seven zero bits.
inline void writeLiteral(BitWriter& w, int symbol) {
  if (symbol < 144) {
    w.code(0x30u + static_cast<std::uint32_t>(symbol), 8);
  } else if (symbol < 256) {
    w.code(0x190u + static_cast<std::uint32_t>(symbol - 144), 9);
  } else if (symbol < 280) {
    w.code(static_cast<std::uint32_t>(symbol - 256), 7);
  } else {
    w.code(0xC0u + static_cast<std::uint32_t>(symbol - 280), 8);
  }
}

// Needs a length of 3 to 258 and a distance of 1 to 32768, or the table searches find no entry.
// Length 20 with distance 301 gives symbol 269 plus 1 in two bits, then distance code 16 plus 44
// in seven bits.
inline void writeMatch(BitWriter& w, int length, int distance) {
  static constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr int kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                            33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  int l = 28;
  while (kLengthBase[l] > length) --l;
  writeLiteral(w, 257 + l);
  w.bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  w.code(static_cast<std::uint32_t>(d), 5);
  w.bits(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// zlib stream of one fixed-Huffman block; matches are tried at the given
// distances only.
inline Bytes zlibCompress(const Bytes& data, const std::vector<int>& distances) {
  Bytes out{0x78, 0x01};
  BitWriter w(out);
  w.bits(1, 1);  // final block
  w.bits(1, 2);  // fixed Huffman codes
  const std::size_t n = data.size();
  std::size_t i = 0;
  while (i < n) {
    int bestLength = 0;
    int bestDistance = 0;
    for (int d : distances) {
      // A match cannot reach back before the data or beyond deflate's 32768-byte window.
      if (d <= 0 || d > 32768 || static_cast<std::size_t>(d) > i) continue;
      int length = 0;
      // The source may overlap the bytes being matched, so distance 3 covers a long run of one
      // colour.
      while (length < 258 && i + static_cast<std::size_t>(length) < n &&
             data[i + static_cast<std::size_t>(length)] == data[i + static_cast<std::size_t>(length) - static_cast<std::size_t>(d)])
        ++length;
      // On a tie the earlier distance in the list wins.
      if (length > bestLength) {
        bestLength = length;
        bestDistance = d;
      }
    }
    if (bestLength >= 3) {
      writeMatch(w, bestLength, bestDistance);
      i += static_cast<std::size_t>(bestLength);
    } else {
      writeLiteral(w, data[i]);
      ++i;
    }
  }
  // The end-of-block symbol and the padding come first, so that the checksum below starts on a
  // byte boundary.
  writeLiteral(w, 256);
  w.finish();
  // Adler-32 of the uncompressed bytes, stored high byte first; empty data gives 1.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  const std::uint32_t adler = (b << 16) | a;
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(adler >> s));
  return out;
}

inline void appendChunk(Bytes& out, const char* type, const Bytes& body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(size >> s));
  // The CRC covers the type and the body but not the length, so it starts here.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  const std::uint32_t crc = crc32(out.data() + start, out.size() - start);
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
}

// A PNG file image of width x height RGB pixels (3 bytes each, top row first).
inline Bytes encodeRgb(const std::uint8_t* rgb, int width, int height) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  for (std::uint32_t v : {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<std::uint8_t>(v >> s));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  appendChunk(out, "IHDR", header);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  Bytes raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const std::uint8_t* row = rgb + rowBytes * static_cast<std::size_t>(y);
    raw.insert(raw.end(), row, row + rowBytes);
  }
  // Distance 3 is the pixel to the left; rowBytes + 1 is the same byte one row up, counting the
  // filter byte: 301 for a width of 100.
  appendChunk(out, "IDAT", zlibCompress(raw, {3, static_cast<int>(rowBytes + 1)}));
  appendChunk(out, "IEND", {});
  return out;
}

// Writes the picture to path (UTF-8); false when the file cannot be written.
inline bool writeRgb(const std::string& path, const std::uint8_t* rgb, int width, int height) {
  const Bytes file = encodeRgb(rgb, width, height);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose runs even after a short write, and its own result counts because buffered data may fail
  // only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace quor::png
