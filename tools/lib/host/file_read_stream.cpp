#include "host/file_read_stream.h"

#include "vst3/ids.h"

namespace quor::host {

using namespace vst3;

bool FileReadStream::open(const std::string& path, std::uint64_t limit, std::string& error) {
  if (!file_.open(path, error)) return false;
  if (file_.size() > limit) {
    file_.close();
    error = path + " is larger than " + std::to_string(limit >> 20) + " MB";
    return false;
  }
  size_ = static_cast<std::int64_t>(file_.size());
  position_ = 0;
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

tresult FileReadStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (numBytes < 0 || !buffer || !file_.isOpen()) return kResultFalse;
  const std::int64_t count = numBytes > 0 ? file_.read(buffer, static_cast<std::size_t>(numBytes)) : 0;
  if (count < 0) return kResultFalse;
  position_ += count;
  if (numBytesRead) *numBytesRead = static_cast<int32>(count);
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
  if (base + pos < 0) return kResultFalse;
  const std::int64_t target = base + pos;
  if (!file_.seek(target)) return kResultFalse;
  position_ = target;
  if (result) *result = position_;
  return kResultOk;
}

tresult FileReadStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = position_;
  return kResultOk;
}

}  // namespace quor::host
