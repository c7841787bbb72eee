// MD5 message digests, for checking the signature a FLAC stream carries of
// its decoded audio. Plain records and free operations; callable from any
// thread on a digest that thread owns.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quor {

inline constexpr int kMd5Bytes = 16;

struct Md5 {
  std::uint32_t state[4];
  std::uint64_t totalBytes;
  std::uint8_t pending[64];  // the start of a block not yet complete
  std::size_t pendingBytes;
};

// [any-thread] Starts an empty message.
void md5Begin(Md5& md5);

// [any-thread] Appends bytes to the message.
void md5Add(Md5& md5, const std::uint8_t* bytes, std::size_t length);

// [any-thread] Ends the message and writes its 16-byte digest; begin again
// before reusing the record.
void md5End(Md5& md5, std::uint8_t digest[kMd5Bytes]);

}  // namespace quor
