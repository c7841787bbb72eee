/*
 * Serves IBStream reads from a file through a 64 KiB read-ahead buffer. The position the caller
 * sees is kept apart from the descriptor's: seek() moves only the first, and readAt() brings the
 * second into line just before reading. read() takes what the buffer holds, then refills it or,
 * for a large remainder, reads straight into the caller's memory. A successful open() has to come
 * first.
 */
#include "host/file_read_stream.h"

#include <algorithm>
#include <cstring>

#include "vst3/ids.h"

namespace quor::host {

using namespace vst3;

namespace {

constexpr std::size_t kAheadBytes = std::size_t{64} << 10;

}  // namespace

bool FileReadStream::open(const std::string& path, std::uint64_t limit, std::string& error) {
  if (!file_.open(path, error)) return false;
  if (file_.size() > limit) {
    // Closing makes later read() and seek() calls fail through their isOpen() checks.
    file_.close();
    error = path + " is larger than " + std::to_string(limit >> 20) + " MB";
    return false;
  }
  size_ = static_cast<std::int64_t>(file_.size());
  position_ = 0;
  filePosition_ = 0;
  ahead_.resize(kAheadBytes);
  aheadStart_ = 0;
  // Marks the buffer as empty, so opening a second file cannot serve bytes of the first.
  aheadBytes_ = 0;
  return true;
}

tresult FileReadStream::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIBStreamIid)) {
    *obj = static_cast<IBStream*>(this);
    addRef();
    return kResultOk;
  }
  return kNoInterface;
}

std::int64_t FileReadStream::readAt(void* buffer, std::size_t size) {
  // Reads in sequence find both positions equal and skip the seek.
  if (filePosition_ != position_) {
    if (!file_.seek(position_)) return -1;
    filePosition_ = position_;
  }
  const std::int64_t count = file_.read(buffer, size);
  if (count > 0) filePosition_ += count;
  return count;
}

tresult FileReadStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (numBytes < 0 || !buffer || !file_.isOpen()) return kResultFalse;
  auto* out = static_cast<std::uint8_t*>(buffer);
  auto wanted = static_cast<std::size_t>(numBytes);
  std::size_t done = 0;
  while (done < wanted) {
    // What the buffer holds at the position first.
    const std::int64_t offset = position_ - aheadStart_;
    // The offset is negative after a seek to before the buffer. With bytes 0 to 65535 buffered, a
    // 10-byte read at 65530 takes 6 here, refills at 65536 and takes the other 4 on the next turn.
    if (offset >= 0 && static_cast<std::uint64_t>(offset) < aheadBytes_) {
      const std::size_t take = std::min(wanted - done, aheadBytes_ - static_cast<std::size_t>(offset));
      std::memcpy(out + done, ahead_.data() + offset, take);
      done += take;
      position_ += static_cast<std::int64_t>(take);
      continue;
    }
    const std::size_t rest = wanted - done;
    // The buffer is left as it was and still matches aheadStart_, so a later seek back into it can
    // be served from memory.
    if (rest >= ahead_.size()) {
      const std::int64_t count = readAt(out + done, rest);
      if (count < 0) return kResultFalse;
      done += static_cast<std::size_t>(count);
      position_ += count;
      break;
    }
    const std::int64_t count = readAt(ahead_.data(), ahead_.size());
    if (count < 0) return kResultFalse;
    aheadStart_ = position_;
    aheadBytes_ = static_cast<std::size_t>(count);
    if (count == 0) break;  // the end of the file
  }
  // Reaching the end of the file is not an error: the result is kResultOk with a smaller count,
  // which the caller has to check.
  if (numBytesRead) *numBytesRead = static_cast<int32>(done);
  return kResultOk;
}

tresult FileReadStream::write(void*, int32, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  return kResultFalse;
}

tresult FileReadStream::seek(int64 pos, int32 mode, int64* result) {
  if (!file_.isOpen()) return kResultFalse;
  std::int64_t base = 0;
  if (mode == kIBSeekCur) {
    base = position_;
  } else if (mode == kIBSeekEnd) {
    base = size_;
  } else if (mode != kIBSeekSet) {
    return kResultFalse;
  }
  // Only positions before the start are refused. Past the end is allowed, and a read there yields
  // 0 bytes.
  if (base + pos < 0) return kResultFalse;
  // The descriptor follows at the next read that needs it.
  position_ = base + pos;
  if (result) *result = position_;
  return kResultOk;
}

tresult FileReadStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = position_;
  return kResultOk;
}

}  // namespace quor::host
