/*
 * Moves bytes between callers' buffers and one vector through a single position shared by reads
 * and writes, so data just written can be read back only after moving that position back.
 */
#include "direct/memory_byte_stream.h"

#include <algorithm>
#include <cstring>

namespace quor::direct {

std::int32_t MemoryByteStream::read(void* data, std::int32_t bytes) {
  ++readCalls_;
  largestRequest_ = std::max(largestRequest_, bytes);
  if (bytes < 0 || !data) return -1;
  if (readReturnsZero_) return 0;
  std::int64_t count = std::min<std::int64_t>(bytes, static_cast<std::int64_t>(bytes_.size()) - position_);
  if (maxPerCall_ > 0) count = std::min<std::int64_t>(count, maxPerCall_);
  // A position past the end makes the count negative; zero keeps the position where it is.
  if (count < 0) count = 0;
  if (count > 0) std::memcpy(data, bytes_.data() + position_, static_cast<std::size_t>(count));
  position_ += count;
  return static_cast<std::int32_t>(count);
}

std::int32_t MemoryByteStream::write(const void* data, std::int32_t bytes) {
  largestRequest_ = std::max(largestRequest_, bytes);
  if (bytes < 0 || !data) return -1;
  std::int64_t count = bytes;
  if (maxPerCall_ > 0) count = std::min<std::int64_t>(count, maxPerCall_);
  // Checked after the per-call cap and before anything moves: at position 8 with limit 10, four
  // bytes fail whole, but capped to two they fit.
  if (writeLimit_ >= 0 && position_ + count > writeLimit_) return -1;
  const auto end = static_cast<std::size_t>(position_ + count);
  if (bytes_.size() < end) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, data, static_cast<std::size_t>(count));
  position_ += count;
  return static_cast<std::int32_t>(count);
}

}  // namespace quor::direct
