// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of sixteen steps,
// little-endian words, the message padded with 0x80, zeros and its bit
// length.
#include "samples/md5.h"

#include <cstring>

namespace quor {

namespace {

// The additive constants: floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Keep n within 1..31: at 0 the right shift would be by 32, which is undefined for a 32-bit value.
// The steps below pass 4 to 23.
constexpr std::uint32_t rotateLeft(std::uint32_t x, int n) { return x << n | x >> (32 - n); }

// One step of a round: a = b + ((a + f(b, c, d) + word + constant) <<< shift).
// The sum a + word + constant does not wait for b, c and d, and the second
// round's function is written as two bit-disjoint terms added separately,
// (b & d) + (c & ~d), so that only the last term waits for b: the steps'
// chain is what limits the speed.
#define QUOR_MD5_STEP(f, a, b, c, d, word, constant, shift) \
  a = b + rotateLeft(a + (word) + (constant) + f(b, c, d), shift)
#define QUOR_MD5_STEP_G(a, b, c, d, word, constant, shift) \
  a = b + rotateLeft(a + (word) + (constant) + (c & ~d) + (b & d), shift)

// Picks the bit of y where x has a 1 and the bit of z where it has a 0, as (x & y) | (~x & z)
// does, with one operation fewer.
constexpr std::uint32_t roundF(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
constexpr std::uint32_t roundH(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t roundI(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// The four words run on from block to block in local variables and go back to state only after the
// last one. A count of 0 leaves state unchanged, which md5Add relies on when less than a whole
// block is left.
void compressBlocks(std::uint32_t state[4], const std::uint8_t* blocks, std::size_t count) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (std::size_t n = 0; n < count; ++n, blocks += 64) {
    std::uint32_t w[16];
    // Copying also lets the input lie at any alignment, since md5Add hands over the caller's
    // pointer directly.
    std::memcpy(w, blocks, 64);  // little-endian words on x86
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
#pragma GCC unroll 4
    for (int i = 0; i < 16; i += 4) {
      // Each step overwrites one variable, in the order a, d, c, b, and the arguments shift roles
      // instead of values being moved. After four steps the names line up again, so the loop
      // advances by 4.
      QUOR_MD5_STEP(roundF, a, b, c, d, w[i], kSine[i], 7);
      QUOR_MD5_STEP(roundF, d, a, b, c, w[i + 1], kSine[i + 1], 12);
      QUOR_MD5_STEP(roundF, c, d, a, b, w[i + 2], kSine[i + 2], 17);
      QUOR_MD5_STEP(roundF, b, c, d, a, w[i + 3], kSine[i + 3], 22);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 16; i += 4) {
      // Step j of this round reads word (5j + 1) mod 16. With i = 4 the four steps read words 5,
      // 10, 15 and 4; the last offset, 16, vanishes under the mask.
      QUOR_MD5_STEP_G(a, b, c, d, w[(5 * i + 1) & 15], kSine[16 + i], 5);
      QUOR_MD5_STEP_G(d, a, b, c, w[(5 * i + 6) & 15], kSine[17 + i], 9);
      QUOR_MD5_STEP_G(c, d, a, b, w[(5 * i + 11) & 15], kSine[18 + i], 14);
      QUOR_MD5_STEP_G(b, c, d, a, w[(5 * i) & 15], kSine[19 + i], 20);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 16; i += 4) {
      // Here step j reads word (3j + 5) mod 16: with i = 4, words 1, 4, 7 and 10.
      QUOR_MD5_STEP(roundH, a, b, c, d, w[(3 * i + 5) & 15], kSine[32 + i], 4);
      QUOR_MD5_STEP(roundH, d, a, b, c, w[(3 * i + 8) & 15], kSine[33 + i], 11);
      QUOR_MD5_STEP(roundH, c, d, a, b, w[(3 * i + 11) & 15], kSine[34 + i], 16);
      QUOR_MD5_STEP(roundH, b, c, d, a, w[(3 * i + 14) & 15], kSine[35 + i], 23);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 16; i += 4) {
      // Here step j reads word 7j mod 16, so the last offset, 21, is written as 5. With i = 4 the
      // words are 12, 3, 10 and 1.
      QUOR_MD5_STEP(roundI, a, b, c, d, w[(7 * i) & 15], kSine[48 + i], 6);
      QUOR_MD5_STEP(roundI, d, a, b, c, w[(7 * i + 7) & 15], kSine[49 + i], 10);
      QUOR_MD5_STEP(roundI, c, d, a, b, w[(7 * i + 14) & 15], kSine[50 + i], 15);
      QUOR_MD5_STEP(roundI, b, c, d, a, w[(7 * i + 5) & 15], kSine[51 + i], 21);
    }
    // Adding the values from before the block is part of the algorithm; without it the rounds
    // could be run backwards.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef QUOR_MD5_STEP
#undef QUOR_MD5_STEP_G

}  // namespace

void md5Begin(Md5& md5) {
  md5.state[0] = 0x67452301;
  md5.state[1] = 0xefcdab89;
  md5.state[2] = 0x98badcfe;
  md5.state[3] = 0x10325476;
  md5.totalBytes = 0;
  md5.pendingBytes = 0;
}

// Completes a pending block first, then hashes whole blocks straight from the input, then keeps
// the rest, so fewer than 64 bytes are pending on return. With 10 pending and 150 added, 54
// complete the block, 64 are hashed in place and 32 stay pending.
void md5Add(Md5& md5, const std::uint8_t* bytes, std::size_t length) {
  md5.totalBytes += length;
  if (md5.pendingBytes > 0) {
    const std::size_t take = length < 64 - md5.pendingBytes ? length : 64 - md5.pendingBytes;
    std::memcpy(md5.pending + md5.pendingBytes, bytes, take);
    md5.pendingBytes += take;
    bytes += take;
    length -= take;
    // The input ran out before the block was full; going on would overwrite the pending bytes with
    // an empty rest.
    if (md5.pendingBytes < 64) return;
    compressBlocks(md5.state, md5.pending, 1);
    md5.pendingBytes = 0;
  }
  compressBlocks(md5.state, bytes, length / 64);
  const std::size_t whole = length / 64 * 64;
  std::memcpy(md5.pending, bytes + whole, length - whole);
  md5.pendingBytes = length - whole;
}

// Pads through md5Add so that the message ends exactly on a block boundary and nothing stays
// pending. With 3 bytes pending the padding is 53, and 3 + 53 + 8 = 64; with 60 pending the length
// no longer fits, so the padding is 60 and two blocks are filled.
void md5End(Md5& md5, std::uint8_t digest[kMd5Bytes]) {
  // Taken before the padding goes in, because md5Add counts those bytes in totalBytes too.
  const std::uint64_t bits = md5.totalBytes * 8;
  // The longest tail arises at 56 pending bytes: 64 of padding plus 8 of length. The bytes after
  // 0x80 start as zeros.
  std::uint8_t tail[72] = {0x80};
  const std::size_t padding = (md5.pendingBytes < 56 ? 56 : 120) - md5.pendingBytes;
  for (int i = 0; i < 8; ++i) tail[padding + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  md5Add(md5, tail, padding + 8);
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<std::uint8_t>(md5.state[i] >> (8 * b));
  }
}

}  // namespace quor
