#include "host/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "vst3/ids.h"

namespace quor::host {

using namespace vst3;

tresult MemoryStream::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIBStreamIid)) {
    *obj = static_cast<IBStream*>(this);
    addRef();
    return kResultOk;
  }
  return kNoInterface;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  ++readCalls_;
  largestRequest_ = std::max(largestRequest_, numBytes);
  if (numBytesRead) *numBytesRead = 0;
  if (numBytes < 0 || !buffer) return kResultFalse;
  if (readReturnsZero_) return kResultOk;
  std::int64_t count = std::min<std::int64_t>(numBytes, static_cast<std::int64_t>(bytes_.size()) - position_);
  if (maxPerCall_ > 0) count = std::min<std::int64_t>(count, maxPerCall_);
  if (count < 0) count = 0;
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(count));
  position_ += count;
  if (numBytesRead) *numBytesRead = static_cast<int32>(count);
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  largestRequest_ = std::max(largestRequest_, numBytes);
  if (numBytesWritten) *numBytesWritten = 0;
  if (numBytes < 0 || !buffer) return kResultFalse;
  std::int64_t count = numBytes;
  if (maxPerCall_ > 0) count = std::min<std::int64_t>(count, maxPerCall_);
  if (writeLimit_ >= 0 && position_ + count > writeLimit_) return kResultFalse;
  const auto end = static_cast<std::size_t>(position_ + count);
  if (bytes_.size() < end) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  if (numBytesWritten) *numBytesWritten = static_cast<int32>(count);
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  std::int64_t base = 0;
  if (mode == kIBSeekCur) {
    base = position_;
  } else if (mode == kIBSeekEnd) {
    base = static_cast<std::int64_t>(bytes_.size());
  } else if (mode != kIBSeekSet) {
    return kResultFalse;
  }
  if (base + pos < 0) return kResultFalse;
  position_ = base + pos;
  if (result) *result = position_;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = position_;
  return kResultOk;
}

}  // namespace quor::host
