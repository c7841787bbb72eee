// An IBStream over a growable byte buffer, with knobs that let tests play a
// difficult host: a cap on the bytes moved per call, and a failing read.
// Used by one thread at a time (the one calling getState or setState).
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "vst3/interfaces.h"

namespace quor::host {

class MemoryStream final : public vst3::IBStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refCount_); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refCount_); }  // owned by the caller
  vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
  vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
  vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult tell(vst3::int64* pos) override;

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::int64_t position() const { return position_; }
  void rewind() { position_ = 0; }

  // At most this many bytes per read or write call (0 = no limit).
  void setMaxBytesPerCall(std::int32_t limit) { maxPerCall_ = limit; }
  // Every read reports success with a count of 0.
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
  std::atomic<std::int32_t> refCount_{1};
};

}  // namespace quor::host
