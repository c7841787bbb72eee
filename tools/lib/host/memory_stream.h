// An IBStream over a growable byte buffer, with knobs that let tests play a
// difficult host: a cap on the bytes moved per call, and a failing read.
// The buffer and its knobs are the engine's own memory stream
// (direct/memory_byte_stream.h); this is its VST 3 face.
// Used by one thread at a time (the one calling getState or setState).
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "direct/memory_byte_stream.h"
#include "vst3/interfaces.h"

namespace quor::host {

class MemoryStream final : public vst3::IBStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : buffer_(std::move(bytes)) {}

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refCount_); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refCount_); }  // owned by the caller
  vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
  vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
  vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult tell(vst3::int64* pos) override;

  const std::vector<std::uint8_t>& bytes() const { return buffer_.bytes(); }
  std::vector<std::uint8_t>& bytes() { return buffer_.bytes(); }
  std::int64_t position() const { return buffer_.position(); }
  void rewind() { buffer_.rewind(); }

  // At most this many bytes per read or write call (0 = no limit).
  void setMaxBytesPerCall(std::int32_t limit) { buffer_.setMaxBytesPerCall(limit); }
  // Every read reports success with a count of 0.
  void setReadReturnsZero(bool zero) { buffer_.setReadReturnsZero(zero); }
  // Writes fail once this many bytes have been written (-1 = never).
  void setWriteLimit(std::int64_t limit) { buffer_.setWriteLimit(limit); }
  std::int64_t readCalls() const { return buffer_.readCalls(); }
  std::int32_t largestRequest() const { return buffer_.largestRequest(); }

 private:
  direct::MemoryByteStream buffer_;
  std::atomic<std::int32_t> refCount_{1};
};

}  // namespace quor::host
