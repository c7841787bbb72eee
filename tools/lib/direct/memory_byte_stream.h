// A byte stream (kit/byte_stream.h) over a growable buffer, with knobs that
// let tests play a difficult stream: a cap on the bytes moved per call, a
// read that moves nothing, and writes that fail past a limit. Used by one
// thread at a time (the one calling writeState or readState).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "kit/byte_stream.h"

namespace quor::direct {

class MemoryByteStream final : public ByteStream {
 public:
  MemoryByteStream() = default;
  explicit MemoryByteStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Negative counts and a null buffer fail (as no caller of ours sends them).
  std::int32_t read(void* data, std::int32_t bytes) override;
  std::int32_t write(const void* data, std::int32_t bytes) override;

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::int64_t position() const { return position_; }
  // Any position from 0 on; reads beyond the end move nothing, writes fill the gap with zeros.
  void setPosition(std::int64_t position) { position_ = position; }
  void rewind() { position_ = 0; }

  // At most this many bytes per read or write call (0 = no limit).
  void setMaxBytesPerCall(std::int32_t limit) { maxPerCall_ = limit; }
  // Every read moves nothing and reports 0.
  void setReadReturnsZero(bool zero) { readReturnsZero_ = zero; }
  // Writes fail once this many bytes have been written (-1 = never).
  void setWriteLimit(std::int64_t limit) { writeLimit_ = limit; }
  std::int64_t readCalls() const { return readCalls_; }
  std::int32_t largestRequest() const { return largestRequest_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
  std::int32_t maxPerCall_ = 0;
  bool readReturnsZero_ = false;
  std::int64_t writeLimit_ = -1;
  std::int64_t readCalls_ = 0;
  std::int32_t largestRequest_ = 0;
};

}  // namespace quor::direct
